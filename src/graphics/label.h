// Value handles through which controls, widgets, panels and the window
// system's overlays show text and images without talking to the type
// setter: labels (text with a font, colour, alignment and box, laid out
// lazily and drawn with the render driver), font metrics (measuring
// strings and line heights), and images bound to bitmap resources with a
// view that fits them into a rectangle.
//
// Also the platform's font reference `FontSpec` with its mapping to the
// text engine's presets, the packed alignment byte and the layout-flags
// word that controls keep in their attributes.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/colour.h"
#include "graphics/text_layout.h"
#include "graphics/typesetter.h"

class Resource;

// The font a window or label carries: {size, weight 400 or 700, flags with
// bit 0 = monospace}. The default interface font is {17, 400, 0}.
struct FontSpec {
  int32_t size = 17;
  int32_t weight = 400;
  int32_t flags = 0;
  bool operator==(const FontSpec& o) const { return size == o.size && weight == o.weight && flags == o.flags; }
};
constexpr uint32_t FONTSPEC_MONOSPACE = 1;

FontSpec FontSpec_MakeBold(int32_t size);       // {size, 700, 0}
FontSpec FontSpec_MakeMonospace(int32_t size);  // {size, 400, 1}
// Monospace flag: the monospace preset; else weight 700: the bold preset;
// else the interface preset; with the FontSpec's size.
FontDescriptor FontSpec_ToDescriptor(const FontSpec& spec);

// Packed alignment byte: bits 4-5 horizontal, 6-7 vertical; 1 left / top,
// 3 centre / middle, 2 right / bottom. Codes: 0 left, 1 centre, 2 right
// (vertically 0 top, 1 middle, 2 bottom).
uint8_t TextAlignment_Pack(int32_t horizontal, int32_t vertical);
int32_t TextAlignment_Horizontal(uint8_t packed);
int32_t TextAlignment_Vertical(uint8_t packed);

// Layout flags: bits 0-1 the wrap mode (1 stored as 2, 2 as 1), bits 2-3
// the truncation mode (1 stored as 4, 2 as 8).
uint32_t TextLayoutFlags_Pack(int32_t wrapMode, int32_t truncationMode);
int32_t TextLayoutFlags_Wrap(uint32_t flags);
int32_t TextLayoutFlags_Truncation(uint32_t flags);

namespace svPomelBridge {

struct IntRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const IntRect& o) const = default;
};
struct IntSize {
  int32_t width = 0, height = 0;
  bool operator==(const IntSize& o) const = default;
};

// A label. Copies are deep; LabelView_Release drops the handle's state
// (later calls on it do nothing).
class LabelView {
 public:
  struct Impl;
  LabelView();  // the default interface font
  explicit LabelView(const FontSpec& font);
  LabelView(const LabelView& other);
  LabelView& operator=(const LabelView& other);
  ~LabelView();

  // A different font: the setter's font and the drawable's descriptor
  // follow; layout and measurement are stale.
  void setFont(const FontSpec& font);
  // The layout box: floor of x and y, ceiling of width and height.
  IntRect bounds() const;
  Impl* impl() const { return impl_.get(); }

 private:
  friend void LabelView_Release(LabelView& label);
  std::shared_ptr<Impl> impl_;
};

struct LabelView::Impl {
  FontSpec font;
  DecoratedLayout drawable;
  sv::TypeSetter setter;
  sv::TypeSetter measurer;
  std::string text;
  bool layoutDirty = true;
  bool measureDirty = true;
  float cachedBoxWidth = 0.0f;
  float cachedBoxHeight = 0.0f;
  float measuredWidth = 0.0f;
  float measuredHeight = 0.0f;
  uint32_t layoutCount = 0;  // layouts run so far (inspection)

  std::shared_ptr<Impl> clone() const { return std::make_shared<Impl>(*this); }
  void applyFont();
  void updateLayout();
};

LabelView LabelView_Create();
void LabelView_Release(LabelView& label);
// Stores a different text (null is empty) and marks layout and measure stale.
void LabelView_SetText(LabelView& label, const char* text);
const std::string& LabelView_GetText(const LabelView& label);
void LabelView_SetFontSize(LabelView& label, int32_t size);
void LabelView_SetBounds(LabelView& label, int32_t x, int32_t y, int32_t w, int32_t h);
void LabelView_SetPackedColor(LabelView& label, ColourWord colour);
void LabelView_SetPackedAlignment(LabelView& label, uint8_t packed);
void LabelView_SetLayoutFlags(LabelView& label, uint32_t flags);
// The laid-out text's bounds (laying out first when stale).
IntRect LabelView_GetTextBounds(LabelView& label);
// The text's size laid out in a box of w x h (cached per box).
IntSize LabelView_MeasureInBox(LabelView& label, int32_t w, int32_t h);
// Lays out when stale and draws with its pen origin at (x, y).
void LabelView_Draw(LabelView& label, int32_t x, int32_t y);

// Measuring with a font. Copies share the state.
class FontMetrics {
 public:
  struct Impl {
    FontSpec spec;
    sv::TypeSetter setter;
  };
  FontMetrics();  // the default interface font
  explicit FontMetrics(const FontSpec& spec);

  const FontSpec& fontSpec() const { return impl_->spec; }
  void setFont(const FontSpec& spec);
  void setFontSize(int32_t size);
  // The setter's box becomes (0, 0, width, height).
  void setBoundsSize(int32_t width, int32_t height);
  IntSize boundsSize() const;
  Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<Impl> impl_;
};

FontMetrics FontMetrics_Create(int32_t size);  // {size, 400, 0}
// The font's line height rounded up.
int32_t FontMetrics_LineHeight(FontMetrics& metrics);
IntSize FontMetrics_MeasureText(FontMetrics& metrics, const char* text);
// (ceil(largest width) + 1, ceil(largest height) + 1) over the strings laid
// out in the setter's box.
IntSize FontMetrics_MeasureLargest(FontMetrics& metrics, const std::vector<std::string>& strings);

// An image drawable into any rectangle.
class ImageResource {
 public:
  virtual ~ImageResource() = default;
  virtual IntSize size() const = 0;  // logical size
  virtual void draw(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord tint) = 0;
};

// An image bound to a bitmap resource, with a reference of its own, so the
// manager can reload the bitmap behind it.
class AutoManagedBitmap : public ImageResource {
 public:
  explicit AutoManagedBitmap(Resource* resource);
  ~AutoManagedBitmap() override;
  AutoManagedBitmap(const AutoManagedBitmap&) = delete;
  AutoManagedBitmap& operator=(const AutoManagedBitmap&) = delete;

  // The bitmap's size shifted by its density; (0, 0) without data.
  IntSize size() const override;
  // At its size: drawBitmap; otherwise stretched with linear filtering.
  void draw(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord tint) override;

 private:
  Resource* resource_;
};

constexpr int32_t IMAGE_FIT_STRETCH = 0;
constexpr int32_t IMAGE_FIT_INSIDE = 1;
constexpr int32_t IMAGE_FIT_FILL = 2;

struct ImageView {
  int32_t fitMode = IMAGE_FIT_STRETCH;
  ColourWord tint = 0;
  int32_t x = 0;  // offset
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<ImageResource> image;
  bool visible = true;

  // Draws the image into (x + offset, size) by the fit mode.
  void draw(int32_t atX, int32_t atY) const;
};

}  // namespace svPomelBridge
