// Small owners for the handles and memory blocks the program holds, so that no handler can
// forget to release what it opened.
#pragma once
#include <windows.h>
#include <winsock.h>

#include <cstddef>
#include <utility>

#include "platform/socket_api.h"

// A handle with a release function; movable, not copyable.
template <typename Handle, auto Release, Handle Empty = Handle{}> class Owned {
  public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Empty)) {}
    Owned& operator=(Owned&& other) noexcept {
        reset(std::exchange(other.handle_, Empty));
        return *this;
    }
    ~Owned() { reset(); }
    void reset(Handle handle = Empty) {
        if (handle_ != Empty)
            Release(handle_);
        handle_ = handle;
    }
    Handle release() { return std::exchange(handle_, Empty); }
    Handle get() const { return handle_; }
    Handle* put() {
        reset();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != Empty; }

  private:
    Handle handle_ = Empty;
};

namespace release {
inline void Key(HKEY key) {
    RegCloseKey(key);
}
inline void Gdi(HGDIOBJ object) {
    DeleteObject(object);
}
inline void Icon(HICON icon) {
    DestroyIcon(icon);
}
inline void Kernel(HANDLE handle) {
    CloseHandle(handle);
}
inline void Global(HGLOBAL block) {
    GlobalFree(block);
}
inline void Socket(SOCKET socket) {
    // A socket exists only once Windows Sockets is loaded.
    if (const SocketApi* sockets = SocketsIfLoaded())
        sockets->Close(socket);
}
inline void MemoryDc(HDC dc) {
    DeleteDC(dc);
}
} // namespace release

using KeyOwner = Owned<HKEY, release::Key>;
using FontOwner = Owned<HFONT, release::Gdi>;
using BitmapOwner = Owned<HBITMAP, release::Gdi>;
using BrushOwner = Owned<HBRUSH, release::Gdi>;
using IconOwner = Owned<HICON, release::Icon>;
using HandleOwner = Owned<HANDLE, release::Kernel>;
using SocketOwner = Owned<SOCKET, release::Socket, INVALID_SOCKET>;
using MemoryDcOwner = Owned<HDC, release::MemoryDc>; // from CreateCompatibleDC

// A file handle; CreateFile's INVALID_HANDLE_VALUE is held as no file.
class FileOwner : public HandleOwner {
  public:
    FileOwner() = default;
    explicit FileOwner(HANDLE file) : HandleOwner(file == INVALID_HANDLE_VALUE ? nullptr : file) {}
};

// A zero-filled fixed global memory block, as the exchange and the friends' list hold them.
class GlobalBlock {
  public:
    GlobalBlock() = default;
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    ~GlobalBlock() { Release(); }
    // Replaces the block by a new zero-filled one of size bytes; false (and no block) on failure.
    bool Allocate(size_t size) {
        Release();
        block_ = GlobalAlloc(GPTR, size ? size : 1);
        size_ = block_ ? size : 0;
        return block_ != nullptr;
    }
    void Release() {
        if (block_)
            GlobalFree(block_);
        block_ = nullptr;
        size_ = 0;
    }
    // Exchanges the blocks of two owners, so that a new block replaces an old one only once it
    // is complete.
    void Swap(GlobalBlock& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(size_, other.size_);
    }
    char* data() const { return static_cast<char*>(static_cast<void*>(block_)); }
    size_t size() const { return size_; }
    explicit operator bool() const { return block_ != nullptr; }

  private:
    HGLOBAL block_ = nullptr;
    size_t size_ = 0;
};

// Selects an object into a device context for one scope.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (previous_)
            SelectObject(dc_, previous_);
    }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A window's drawing suspended for one scope (WM_SETREDRAW), so that rebuilding its controls
// paints nothing until the whole is drawn once at the end. A hidden window is left alone: turning
// redraw back on would mark it visible.
class RedrawSuspended {
  public:
    explicit RedrawSuspended(HWND window)
        : window_(window && IsWindowVisible(window) ? window : nullptr) {
        if (window_)
            SendMessageA(window_, WM_SETREDRAW, FALSE, 0);
    }
    RedrawSuspended(const RedrawSuspended&) = delete;
    RedrawSuspended& operator=(const RedrawSuspended&) = delete;
    ~RedrawSuspended() {
        if (!window_)
            return;
        SendMessageA(window_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(window_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }

  private:
    HWND window_;
};

// The clipboard, open for one scope.
class OpenClipboardScope {
  public:
    explicit OpenClipboardScope(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    ~OpenClipboardScope() {
        if (open_)
            CloseClipboard();
    }
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};
