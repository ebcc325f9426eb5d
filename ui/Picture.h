#pragma once
// Pictures the program carries inside itself (resources), and snapshots of what a control shows.
#include <memory>
#include <string>
#include <vector>

#include "ui/Types.h"

// The toolkit's own form of a picture.
struct TPictureData;

// A picture shared by value: copies refer to the same pixels.
class TPicture {
public:
    TPicture() = default;
    // The picture of the program's resource NAME (e.g. "logo" for pictures/logo.png); an empty
    // picture when there is none.
    static TPicture FromResource(const std::string& name);
    explicit TPicture(std::shared_ptr<TPictureData> data) : FData(std::move(data)) {}

    bool Empty() const;
    int Width() const;
    int Height() const;
    TPictureData* Data() const { return FData.get(); }

private:
    std::shared_ptr<TPictureData> FData;
};

// The pixels of a control as a person sees them (for tests and checks).
struct TSnapshot {
    int Width = 0;
    int Height = 0;
    std::vector<TColor> Pixels;  // rows top to bottom
    TColor Pixel(int x, int y) const {
        return x >= 0 && y >= 0 && x < Width && y < Height ? Pixels[static_cast<std::size_t>(y) * Width + x] : TColor{};
    }
};
