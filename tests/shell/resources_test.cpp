// The resources compiled into the program: the menu bar, the two tray icons and the frame strips,
// loaded from the module as the main window loads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>

#include "platform/handle_owners.h"

namespace {

// A null name yields the handle of the executable that started the process, so every lookup here
// searches the resources linked into the test program itself. The handle is not reference counted
// and must not be freed.
HINSTANCE Module() {
    return GetModuleHandleA(nullptr);
}

// Destroys the loaded menu on each way out of a test, including the early return of a failed
// ASSERT. DestroyMenu takes the submenus along, so popup handles read from the menu need no owner
// of their own. A copy would destroy the same menu twice.
struct MenuOwner {
    HMENU menu;
    ~MenuOwner() {
        if (menu)
            DestroyMenu(menu);
    }
};

// One expected menu entry; a null text is a separator.
struct ExpectedItem {
    // Compared byte for byte with the resource, so the ampersand that marks the access key is part
    // of the expected text.
    const char* text;
    UINT id;
    bool grayed;
};

// The index in the table is the position in the popup, so a separator takes a row of its own and
// shifts everything after it.
constexpr ExpectedItem ActionsPopup[] = {
    {"Action Page 0", 30, true},
    {"Action Page 1", 31, true},
    {"Action Page 2", 32, true},
    {"Action Page 3", 33, true},
    {"Action Page 4", 34, true},
    {"Action Page 5", 35, true},
    {nullptr, 0, false},
    {"&Refresh/Enable Menu Above", 5, false},
    {"&Go To Full Web Page On Selected Action", 57, false},
    {"Go To &Home Site Index Page", 14, false},
    {"&Exit", 11, false},
};

constexpr ExpectedItem LoadClearPopup[] = {
    {"&Paste", 88, false},
    {"&Copy", 89, false},
    {"Cu&t", 90, false},
    {nullptr, 0, false},
    {"Clear Co&mments", 61, false},
    {"&Save These Comments", 65, false},
    {nullptr, 0, false},
    {"Clear F&riends", 62, false},
    {"Load Friends Emails from &File", 64, false},
    {"Import Friends Emails from &Addressbook", 63, false},
};

constexpr ExpectedItem HelpPopup[] = {
    {"Ho&w Do I Use This Page?", 10, false}, {"Email &Us", 13, false},
    {"Make A &Donation", 59, false},         {"&Terms and Conditions", 12, false},
    {"&Reset Connection", 68, false},
};

// The bar, left to right: popups (with their items) and two commands; from "&Load/Clear" on
// every entry is right-justified.
struct ExpectedBarEntry {
    const char* text;
    const ExpectedItem* items; // null for a command on the bar
    int itemCount;
    // Compared only for a command; for a popup the 0 is a filler that no check reads.
    UINT id;
    bool rightJustified;
};

constexpr ExpectedBarEntry MenuBar[] = {
    {"Current Priority &Actions", ActionsPopup, int(std::size(ActionsPopup)), 0, false},
    {"&Load/Clear", LoadClearPopup, int(std::size(LoadClearPopup)), 0, true},
    {"&Help", HelpPopup, int(std::size(HelpPopup)), 0, true},
    {"Setup Contact &Information", nullptr, 0, 60, true},
    {"&Minimize", nullptr, 0, 11, true},
};

// After the call info.dwTypeData points at the text buffer of the object that was filled. A copied
// ItemInfo would still carry the old address, so read the text through the member and not through
// that pointer.
struct ItemInfo {
    MENUITEMINFOA info;
    char text[128];
};

// Looks the item up by position, since separators and popups have no id worth searching for. If
// the call fails, the failure is recorded and the caller gets an item with empty text and zero
// flags, so its own comparisons go on without a crash.
ItemInfo ReadItem(HMENU menu, int position) {
    ItemInfo item{};
    // Windows checks the structure size before it fills anything, so this must be set before the
    // call.
    item.info.cbSize = sizeof item.info;
    item.info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    item.info.dwTypeData = item.text;
    // The capacity counts characters including the terminator: 128 here, so a text longer than 127
    // characters would come back cut. The call then overwrites this field with the length found.
    item.info.cch = sizeof item.text;
    EXPECT_TRUE(GetMenuItemInfoA(menu, UINT(position), TRUE, &item.info))
        << "position " << position;
    return item;
}

// Returns void because a failed ASSERT leaves by a plain return. Such a failure ends only this
// popup's check; the caller goes on with the next entry of the bar.
void ExpectPopupItems(HMENU popup, const ExpectedItem* expected, int count, const char* name) {
    // Must hold before the loop, which uses the same count to index both the popup and the table.
    ASSERT_EQ(GetMenuItemCount(popup), count) << name;
    for (int position = 0; position < count; ++position) {
        SCOPED_TRACE(testing::Message() << name << " position " << position);
        ItemInfo item = ReadItem(popup, position);
        // A separator has neither text nor command, so only its type is checked and the id and
        // grayed columns of the row are ignored.
        if (!expected[position].text) {
            EXPECT_TRUE(item.info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_FALSE(item.info.fType & MFT_SEPARATOR);
        EXPECT_STREQ(item.text, expected[position].text);
        EXPECT_EQ(item.info.wID, expected[position].id);
        // MFS_GRAYED is made of more than one bit, so the whole mask is compared; testing for
        // nonzero would also accept an item with only part of it set.
        EXPECT_EQ((item.info.fState & MFS_GRAYED) == MFS_GRAYED, expected[position].grayed);
        EXPECT_EQ(item.info.hSubMenu, nullptr);
    }
}

} // namespace

// Walks the bar by position and descends into each popup through the submenu handle that ReadItem
// returned.
TEST(Resources, MenuBarHasItsEntriesInOrder) {
    MenuOwner menu{LoadMenuA(Module(), "FirstMenu")};
    ASSERT_NE(menu.menu, nullptr);
    // Fatal, because the loop below takes its bounds from the table and would otherwise ask for
    // positions the menu does not have.
    ASSERT_EQ(GetMenuItemCount(menu.menu), int(std::size(MenuBar)));
    for (int position = 0; position < int(std::size(MenuBar)); ++position) {
        const ExpectedBarEntry& expected = MenuBar[position];
        SCOPED_TRACE(expected.text);
        ItemInfo item = ReadItem(menu.menu, position);
        EXPECT_STREQ(item.text, expected.text);
        EXPECT_EQ((item.info.fType & MFT_RIGHTJUSTIFY) != 0, expected.rightJustified);
        EXPECT_EQ(item.info.fState & MFS_GRAYED, 0u);
        // The table's item pointer tells the two kinds apart: a popup must have a submenu, a
        // command must have none and is then checked by its id.
        if (expected.items) {
            ASSERT_NE(item.info.hSubMenu, nullptr);
            ExpectPopupItems(item.info.hSubMenu, expected.items, expected.itemCount, expected.text);
        } else {
            EXPECT_EQ(item.info.hSubMenu, nullptr);
            EXPECT_EQ(item.info.wID, expected.id);
        }
    }
}

namespace {

#pragma pack(push, 2)
// Laid over the raw resource bytes, so the packing matters: the fields add up to 4 + 4 + 4 + 2 =
// 14 bytes, while default alignment would pad the entry to 16.
struct GroupIconEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// The three words take 6 bytes and the first entry follows at offset 6; with default alignment it
// would be expected at offset 8 and every field would be read from the wrong place. The array is
// declared with one element, and the checks read only that one.
struct GroupIconHeader {
    WORD reserved, type, count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// Both arguments may be integer ids wrapped by MAKEINTRESOURCEA. The returned bytes belong to the
// loaded module, so they are read only and never freed; null means that the resource was not found
// or not loaded.
const void* ResourceData(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(Module(), name, type);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(Module(), found);
    return loaded ? LockResource(loaded) : nullptr;
}

// A 32 x 32 top-down 32-bit surface, so pixels can be read back after drawing.
class Surface {
  public:
    // Red and blue are equal, so the value is the same number in COLORREF order and in the
    // surface's BGRX order. An icon pixel of exactly this colour would count as not drawn.
    static constexpr COLORREF Marker = RGB(255, 0, 255);
    Surface() : dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 32;
        // A negative height puts row 0 at the top, which lets At() compute an index from y
        // directly. At 32 bits per pixel the rows need no padding either.
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        pixels_ = static_cast<DWORD*>(bits);
        // The bitmap that was in the context is kept, because the destructor has to put it back.
        previous_ = SelectObject(dc_, bitmap_.get());
        for (int i = 0; i < 32 * 32; ++i)
            pixels_[i] = 0xFF00FF; // the marker, as BGRX
    }
    // The order matters: the bitmap must leave the context before the bitmap_ member is destroyed,
    // which happens after this body, since GDI does not delete a bitmap that is still selected.
    ~Surface() {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    COLORREF At(int x, int y) const {
        // GDI may batch drawing calls, so the memory can lag behind them until the batch is
        // flushed.
        GdiFlush();
        DWORD pixel = pixels_[y * 32 + x];
        // The surface holds 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change
        // places: 0x00102030 becomes RGB(0x10, 0x20, 0x30). The top byte is dropped, so whatever
        // drawing leaves there cannot spoil a comparison with the marker.
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }

  private:
    HDC dc_;
    BitmapOwner bitmap_;
    // Points into the memory of bitmap_ and is valid only as long as that bitmap lives.
    DWORD* pixels_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Used in two stages: the colour fields first collect sums and are then divided into averages,
// while pixels stays the count.
struct AverageColour {
    int red, green, blue, pixels;
};

// Draws the icon over the marker colour: corners stay the marker (transparent), and the average
// of the drawn pixels tells what colour the bottle is.
AverageColour DrawnColour(HICON icon, bool* cornersTransparent) {
    Surface surface;
    // DI_NORMAL applies the mask together with the image, so masked-out pixels leave the marker
    // visible.
    EXPECT_TRUE(DrawIconEx(surface.dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    *cornersTransparent =
        surface.At(0, 0) == Surface::Marker && surface.At(31, 0) == Surface::Marker &&
        surface.At(0, 31) == Surface::Marker && surface.At(31, 31) == Surface::Marker;
    // At most 1024 pixels of 255 are added per channel, 261120 in all, so an int is ample.
    AverageColour sum{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            COLORREF colour = surface.At(x, y);
            if (colour == Surface::Marker)
                continue;
            sum.red += GetRValue(colour);
            sum.green += GetGValue(colour);
            sum.blue += GetBValue(colour);
            ++sum.pixels;
        }
    }
    // With nothing drawn the division is skipped and the averages stay 0.
    if (sum.pixels) {
        sum.red /= sum.pixels;
        sum.green /= sum.pixels;
        sum.blue /= sum.pixels;
    }
    return sum;
}

struct LoadedIcon {
    IconOwner icon;
    AverageColour colour;
};

// Checks one icon three ways: the group directory, the stored image that the directory names, and
// the icon Windows builds from them, drawn on a Surface. It returns a value, so it cannot use
// ASSERT; it records a failure and returns by hand where later steps need the missing piece.
LoadedIcon CheckIcon(int id) {
    SCOPED_TRACE(testing::Message() << "icon group " << id);
    LoadedIcon loaded;
    // The group holds one 32 x 32 image of 8 bits per pixel (256 colours).
    auto group = static_cast<const GroupIconHeader*>(
        ResourceData(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14))); // RT_GROUP_ICON
    if (!group) {
        ADD_FAILURE() << "no icon group";
        return loaded;
    }
    EXPECT_EQ(group->count, 1);
    EXPECT_EQ(group->entries[0].width, 32);
    EXPECT_EQ(group->entries[0].height, 32);
    EXPECT_EQ(group->entries[0].bitCount, 8);
    // The image has an id of its own, which only the group entry gives, so the group must be read
    // first.
    auto image = static_cast<const BITMAPINFOHEADER*>(
        ResourceData(MAKEINTRESOURCEA(group->entries[0].id), MAKEINTRESOURCEA(3))); // RT_ICON
    if (image) {
        EXPECT_EQ(image->biWidth, 32);
        EXPECT_EQ(image->biHeight, 64); // colour rows and the AND mask
        EXPECT_EQ(image->biBitCount, 8);
    } else {
        ADD_FAILURE() << "no icon image";
    }

    loaded.icon.reset(static_cast<HICON>(
        LoadImageA(Module(), MAKEINTRESOURCEA(id), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR)));
    if (!loaded.icon) {
        ADD_FAILURE() << "LoadImage failed";
        return loaded;
    }
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(loaded.icon.get(), &info));
    // GetIconInfo creates two new bitmaps for the caller, and the owners free them on every return
    // below. A monochrome icon has no colour bitmap, which is what the next check looks for.
    BitmapOwner colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    if (!colour) {
        ADD_FAILURE() << "not a colour icon";
        return loaded;
    }
    EXPECT_EQ(GetObjectA(colour.get(), sizeof bitmap, &bitmap), int(sizeof bitmap));
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 32);

    bool cornersTransparent = false;
    loaded.colour = DrawnColour(loaded.icon.get(), &cornersTransparent);
    EXPECT_TRUE(cornersTransparent) << "the bottle stands on a transparent ground";
    // Enough of the square is bottle, and enough is left around it.
    EXPECT_GT(loaded.colour.pixels, 250);
    // Together with the line above this allows 251 to 799 of the 1024 pixels, so both an almost
    // empty and an almost full square fail.
    EXPECT_LT(loaded.colour.pixels, 800);
    return loaded;
}

} // namespace

TEST(Resources, TrayIconsAreADarkAndARedBottle) {
    LoadedIcon normal = CheckIcon(400);
    LoadedIcon red = CheckIcon(401);
    SCOPED_TRACE(testing::Message() << "normal " << normal.colour.red << ',' << normal.colour.green
                                    << ',' << normal.colour.blue << " red " << red.colour.red << ','
                                    << red.colour.green << ',' << red.colour.blue);
    // The three averages together must stay below 240, that is, below 80 per channel on average.
    EXPECT_LT(normal.colour.red + normal.colour.green + normal.colour.blue, 3 * 80) << "dark ink";
    EXPECT_LE(normal.colour.red, normal.colour.blue) << "ink, not red";
    // The margin of 50 has to hold against green and against blue, so a bright grey or a yellow
    // would not pass as red.
    EXPECT_GT(red.colour.red, red.colour.green + 50);
    EXPECT_GT(red.colour.red, red.colour.blue + 50);
}

namespace {

struct ExpectedBitmap {
    int id, width, height, bitsPerPixel;
};

constexpr ExpectedBitmap FrameBitmaps[] = {
    {1000, 8, 426, 8},  // FrameLeft
    {1001, 616, 8, 24}, // FrameTop
    {1002, 8, 426, 8},  // FrameRight
    {1003, 616, 8, 24}, // FrameBottom
};

// The plain mean of the channels, rounded down: 200, 100 and 60 give 120. GetPixel reports a point
// outside the bitmap as CLR_INVALID, which would average to 255, so the coordinates must lie
// inside the strip.
int Grey(HDC dc, int x, int y) {
    COLORREF colour = GetPixel(dc, x, y);
    return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
}

} // namespace

TEST(Resources, FrameBitmapsHaveTheirSizesAndDepths) {
    for (const ExpectedBitmap& expected : FrameBitmaps) {
        SCOPED_TRACE(testing::Message() << "bitmap " << expected.id);
        // The program loads them as plain bitmaps.
        BitmapOwner plain(LoadBitmapA(Module(), MAKEINTRESOURCEA(expected.id)));
        EXPECT_TRUE(plain);
        // Loaded again as a DIB section because that keeps the depth stored in the resource, while
        // a plain bitmap takes the depth of the display. Zero width and height without
        // LR_DEFAULTSIZE mean the resource's own size.
        BitmapOwner section(static_cast<HBITMAP>(LoadImageA(
            Module(), MAKEINTRESOURCEA(expected.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(section);
        DIBSECTION dib{};
        // GetObject fills the whole DIBSECTION only for a DIB section; for another bitmap it
        // returns a smaller size, and the test stops here.
        ASSERT_EQ(GetObjectA(section.get(), sizeof dib, &dib), int(sizeof dib));
        EXPECT_EQ(dib.dsBm.bmWidth, expected.width);
        EXPECT_EQ(dib.dsBm.bmHeight, expected.height);
        EXPECT_EQ(dib.dsBm.bmBitsPixel, expected.bitsPerPixel);
    }
}

TEST(Resources, FrameIsARaisedBevel) {
    // Each strip's outer edge against its inner edge: the top and left faces catch the light,
    // the right and bottom ones are in shadow.
    struct Edge {
        // The strips are 8 pixels thick, so 0 and 7 are the outermost rows or columns: the left
        // strip has its outer edge at x = 0, the right one at x = 7. The other coordinate is a
        // point well along the strip.
        int id, outerX, outerY, innerX, innerY;
        bool lit;
    };
    constexpr Edge Edges[] = {
        {1000, 0, 200, 7, 200, true},
        {1001, 300, 0, 300, 7, true},
        {1002, 7, 200, 0, 200, false},
        {1003, 300, 7, 300, 0, false},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    // The starting values make the last comparison fail if either kind of strip is never visited,
    // since 0 is not greater than 255.
    int litInner = 0, shadedInner = 255;
    for (const Edge& edge : Edges) {
        SCOPED_TRACE(testing::Message() << "bitmap " << edge.id);
        BitmapOwner bitmap(static_cast<HBITMAP>(LoadImageA(
            Module(), MAKEINTRESOURCEA(edge.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(bitmap);
        // Declared after the bitmap and so destroyed before it in each pass; a bitmap that is
        // still selected could not be deleted.
        SelectedObject selected(dc, bitmap.get());
        int outer = Grey(dc, edge.outerX, edge.outerY);
        int inner = Grey(dc, edge.innerX, edge.innerY);
        if (edge.lit) {
            EXPECT_GT(outer, inner);
            // Each lit strip overwrites the value, so the top strip's inner edge is what remains;
            // in the same way the bottom strip's remains for the shaded side.
            litInner = inner;
        } else {
            EXPECT_LT(outer, inner);
            shadedInner = inner;
        }
        EXPECT_EQ(GetRValue(GetPixel(dc, edge.outerX, edge.outerY)),
                  GetBValue(GetPixel(dc, edge.outerX, edge.outerY)))
            << "grey";
    }
    // Compares across strips: even the inner edge of the lit top must be brighter than the inner
    // edge of the shaded bottom.
    EXPECT_GT(litInner, shadedInner);
    DeleteDC(dc);
}
