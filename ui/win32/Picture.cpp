// Pictures on Windows: the PNG files are resources of the program (RCDATA, named like the file
// without its extension); GDI+ decodes them once into premultiplied 32-bit bitmaps that GDI draws
// with their transparency.
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstring>
#include <map>

#include "ui/win32/Win32Control.h"

namespace {

// GDI+ is started once per process, on first use. The outcome sits in a function-local static, so
// a failed start is never retried and every later Decode returns null.
bool StartGdiPlus() {
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

std::shared_ptr<TPictureData> Decode(const void* bytes, DWORD size) {
    if (!StartGdiPlus()) return nullptr;
    // A memory stream over the resource bytes lets GDI+ read the PNG without a file.
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (stream == nullptr) return nullptr;
    std::shared_ptr<TPictureData> data;
    {
        Gdiplus::Bitmap image(stream);
        if (image.GetLastStatus() == Gdiplus::Ok) {
            const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
            Gdiplus::BitmapData pixels{};
            Gdiplus::Rect all(0, 0, w, h);
            // GDI+ converts to premultiplied 32-bit ARGB, the layout AlphaBlend expects with
            // AC_SRC_ALPHA.
            if (image.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &pixels) == Gdiplus::Ok) {
                // Top-down, so row 0 of the DIB is the image's top row, in the same order as
                // Scan0.
                BITMAPINFO bi = TopDownBitmapInfo(w, h);
                void* bits = nullptr;
                HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
                if (bitmap != nullptr) {
                    // Copied row by row because Stride may differ from w * 4.
                    for (int y = 0; y < h; ++y)
                        std::memcpy(static_cast<BYTE*>(bits) + static_cast<std::size_t>(y) * w * 4,
                                    static_cast<const BYTE*>(pixels.Scan0) + static_cast<std::ptrdiff_t>(y) * pixels.Stride,
                                    static_cast<std::size_t>(w) * 4);
                    // A failure at any earlier step leaves data null.
                    data = std::make_shared<TPictureData>();
                    data->Bitmap = bitmap;
                    data->Width = w;
                    data->Height = h;
                }
                image.UnlockBits(&pixels);
            }
        }
    }
    stream->Release();
    return data;
}

}  // namespace

TPictureData::~TPictureData() {
    if (Bitmap != nullptr) DeleteObject(Bitmap);
}

TPicture TPicture::FromResource(const std::string& name) {
    // Decoded once per name: the grid draws its icons in every row.
    static std::map<std::string, std::shared_ptr<TPictureData>> cache;
    if (auto it = cache.find(name); it != cache.end()) return TPicture(it->second);
    std::wstring resourceName = Widen(name);
    // The name is upper-cased before the lookup.
    for (wchar_t& c : resourceName) c = static_cast<wchar_t>(towupper(c));
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, resourceName.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    std::shared_ptr<TPictureData> data;
    if (found != nullptr) {
        HGLOBAL loaded = LoadResource(module, found);
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (bytes != nullptr) data = Decode(bytes, SizeofResource(module, found));
    }
    // Null results are cached too, so a missing or undecodable resource is searched for only once.
    // The key is the name as given, so differently cased names get separate entries.
    cache[name] = data;
    return TPicture(data);
}

bool TPicture::Empty() const { return FData == nullptr || FData->Bitmap == nullptr; }
int TPicture::Width() const { return FData != nullptr ? FData->Width : 0; }
int TPicture::Height() const { return FData != nullptr ? FData->Height : 0; }

void DrawPicture(HDC dc, const TPicture& picture, int x, int y, int w, int h) {
    const TPictureData* data = picture.Data();
    if (data == nullptr || data->Bitmap == nullptr) return;
    // A negative value in either dimension means natural size for both: w = -1 and h = 20 draw at
    // the bitmap's own width and height.
    if (w < 0 || h < 0) {
        w = data->Width;
        h = data->Height;
    }
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, data->Bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // HALFTONE smooths the picture when w and h differ from the bitmap's own size.
    SetStretchBltMode(dc, HALFTONE);
    // The whole bitmap is stretched to w by h and blended per pixel, with constant alpha 255.
    AlphaBlend(dc, x, y, w, h, src, 0, 0, data->Width, data->Height, blend);
    SelectObject(src, old);
    DeleteDC(src);
}

BITMAPINFO TopDownBitmapInfo(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

TSnapshot SnapshotOfDC(HDC dc, HBITMAP bitmap, int width, int height) {
    TSnapshot shot;
    shot.Width = width;
    shot.Height = height;
    BITMAPINFO bi = TopDownBitmapInfo(width, height);
    // Holds one DWORD per pixel to match the 32-bit info. In a 32-bit BI_RGB DIB, bits 16–23, 8–15
    // and 0–7 are red, green and blue, and the loop passes them to TColor in that order.
    std::vector<DWORD> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS);
    shot.Pixels.reserve(pixels.size());
    for (DWORD p : pixels)
        shot.Pixels.push_back(TColor{static_cast<std::uint8_t>((p >> 16) & 0xFF), static_cast<std::uint8_t>((p >> 8) & 0xFF),
                                     static_cast<std::uint8_t>(p & 0xFF)});
    return shot;
}
