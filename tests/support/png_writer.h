// A minimal PNG writer (RGB, stored deflate blocks) for test screenshots.
#pragma once

bool WritePng(const char* path, const unsigned char* rgb, int width, int height);
