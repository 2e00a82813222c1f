// Label, font-metric and image handles.
#include "graphics/label.h"

#include <algorithm>
#include <cmath>

#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/saturate.h"

namespace {

svPomelBridge::IntRect OuterRect(const RectF& r) {
  return {Math_FloatToInt(std::floor(r.x)), Math_FloatToInt(std::floor(r.y)), Math_FloatToInt(std::ceil(r.width)),
          Math_FloatToInt(std::ceil(r.height))};
}

int32_t Code(uint32_t field) { return field == 2 ? 2 : field == 3 ? 1 : 0; }
uint32_t Field(int32_t code) { return code == 1 ? 3 : code == 2 ? 2 : 1; }

}  // namespace

FontSpec FontSpec_MakeBold(int32_t size) { return {size, 700, 0}; }
FontSpec FontSpec_MakeMonospace(int32_t size) { return {size, 400, 1}; }

FontDescriptor FontSpec_ToDescriptor(const FontSpec& spec) {
  static const FontDescriptor ui = FontPreset_ui(0);
  static const FontDescriptor mono = FontPreset_monospace(0);
  static const FontDescriptor bold = FontPreset_bold(0);
  const FontDescriptor& preset = (spec.flags & FONTSPEC_MONOSPACE) ? mono : spec.weight == 700 ? bold : ui;
  FontDescriptor d = preset;
  d.size = FontSize_Clamp(spec.size);
  return d;
}

uint8_t TextAlignment_Pack(int32_t horizontal, int32_t vertical) {
  return uint8_t((Field(horizontal) << 4) | (Field(vertical) << 6));
}
int32_t TextAlignment_Horizontal(uint8_t packed) { return Code((packed >> 4) & 3); }
int32_t TextAlignment_Vertical(uint8_t packed) { return Code((packed >> 6) & 3); }

uint32_t TextLayoutFlags_Pack(int32_t wrapMode, int32_t truncationMode) {
  uint32_t wrap = wrapMode == 1 ? 2 : wrapMode == 2 ? 1 : 0;
  uint32_t trunc = truncationMode == 1 ? 4 : truncationMode == 2 ? 8 : 0;
  return wrap | trunc;
}
int32_t TextLayoutFlags_Wrap(uint32_t flags) {
  uint32_t w = flags & 3;
  return w == 1 ? 2 : w == 0 ? 0 : 1;
}
int32_t TextLayoutFlags_Truncation(uint32_t flags) {
  uint32_t t = flags & 12;
  return t == 8 ? 2 : t == 0 ? 0 : 1;
}

namespace svPomelBridge {

void LabelView::Impl::applyFont() {
  FontDescriptor d = FontSpec_ToDescriptor(font);
  setter.setFont(d);
  drawable.font = d;
  layoutDirty = true;
  measureDirty = true;
}

void LabelView::Impl::updateLayout() {
  if (!layoutDirty) return;
  TextLayout t = setter.layout(text);
  // The atlas is the font cache's to keep or drop (drawing asks for it).
  setter.releaseFontAtlas();
  drawable.layout = std::move(t);
  layoutDirty = false;
  ++layoutCount;
}

LabelView::LabelView() : LabelView(FontSpec()) {}
LabelView::LabelView(const FontSpec& font) : impl_(std::make_shared<Impl>()) {
  impl_->font = font;
  impl_->applyFont();
}
LabelView::LabelView(const LabelView& other) : impl_(other.impl_ ? other.impl_->clone() : nullptr) {}
LabelView& LabelView::operator=(const LabelView& other) {
  if (this != &other) impl_ = other.impl_ ? other.impl_->clone() : nullptr;
  return *this;
}
LabelView::~LabelView() = default;

void LabelView::setFont(const FontSpec& font) {
  if (!impl_ || impl_->font == font) return;
  impl_->font = font;
  impl_->applyFont();
}

IntRect LabelView::bounds() const { return impl_ ? OuterRect(impl_->setter.bounds()) : IntRect(); }

LabelView LabelView_Create() { return LabelView(); }

void LabelView_Release(LabelView& label) { label.impl_.reset(); }

void LabelView_SetText(LabelView& label, const char* text) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  const char* t = text ? text : "";
  if (s->text == t) return;
  s->text = t;
  s->layoutDirty = true;
  s->measureDirty = true;
}

const std::string& LabelView_GetText(const LabelView& label) {
  static const std::string empty;
  return label.impl() ? label.impl()->text : empty;
}

void LabelView_SetFontSize(LabelView& label, int32_t size) {
  LabelView::Impl* s = label.impl();
  if (!s || s->font.size == size) return;
  s->font.size = size;
  s->applyFont();
}

void LabelView_SetBounds(LabelView& label, int32_t x, int32_t y, int32_t w, int32_t h) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  RectF box{float(x), float(y), float(w), float(h)};
  if (box == s->setter.bounds()) return;
  s->setter.setBounds(box);
  s->layoutDirty = true;
}

void LabelView_SetPackedColor(LabelView& label, ColourWord colour) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  ColourFloats f = ColourWord_ToFloats(colour);
  TextStyle& c = s->drawable.defaultStyle;
  if (c.red == f.red && c.green == f.green && c.blue == f.blue && c.alpha == f.alpha) return;
  c.red = f.red;
  c.green = f.green;
  c.blue = f.blue;
  c.alpha = f.alpha;
}

void LabelView_SetPackedAlignment(LabelView& label, uint8_t packed) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  int32_t h = TextAlignment_Horizontal(packed), v = TextAlignment_Vertical(packed);
  if (h == s->setter.horizontalAlignment() && v == s->setter.verticalAlignment()) return;
  s->setter.setHorizontalAlignment(h);
  s->setter.setVerticalAlignment(v);
  s->layoutDirty = true;
  s->measureDirty = true;
}

void LabelView_SetLayoutFlags(LabelView& label, uint32_t flags) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  int32_t wrap = TextLayoutFlags_Wrap(flags), trunc = TextLayoutFlags_Truncation(flags);
  if (wrap == s->setter.wrapMode() && trunc == s->setter.truncationMode()) return;
  s->setter.setWrapMode(wrap);
  s->setter.setTruncationMode(trunc);
  s->layoutDirty = true;
  s->measureDirty = true;
}

IntRect LabelView_GetTextBounds(LabelView& label) {
  LabelView::Impl* s = label.impl();
  if (!s) return {};
  s->updateLayout();
  return OuterRect(s->drawable.layout.bounds);
}

IntSize LabelView_MeasureInBox(LabelView& label, int32_t w, int32_t h) {
  LabelView::Impl* s = label.impl();
  if (!s) return {};
  float fw = float(w), fh = float(h);
  if (!s->measureDirty && fw == s->cachedBoxWidth && fh == s->cachedBoxHeight)
    return {Math_FloatToInt(s->measuredWidth), Math_FloatToInt(s->measuredHeight)};
  sv::TypeSetter& m = s->measurer;
  m.setFont(s->setter.font());
  m.setHorizontalAlignment(s->setter.horizontalAlignment());
  m.setVerticalAlignment(s->setter.verticalAlignment());
  m.setWrapMode(s->setter.wrapMode());
  m.setTruncationMode(s->setter.truncationMode());
  m.setBounds({0.0f, 0.0f, fw, fh});
  TextLayout t = m.layout(s->text);
  m.releaseFontAtlas();
  s->measuredWidth = std::ceil(t.bounds.width);
  s->measuredHeight = std::ceil(t.bounds.height);
  s->cachedBoxWidth = fw;
  s->cachedBoxHeight = fh;
  s->measureDirty = false;
  return {Math_FloatToInt(s->measuredWidth), Math_FloatToInt(s->measuredHeight)};
}

void LabelView_Draw(LabelView& label, int32_t x, int32_t y) {
  LabelView::Impl* s = label.impl();
  if (!s) return;
  s->updateLayout();
  Render_Driver()->drawTextLayout(&s->drawable, x, y);
}

FontMetrics::FontMetrics() : FontMetrics(FontSpec()) {}
FontMetrics::FontMetrics(const FontSpec& spec) : impl_(std::make_shared<Impl>()) {
  impl_->spec = spec;
  impl_->setter.setFont(FontSpec_ToDescriptor(spec));
}

void FontMetrics::setFont(const FontSpec& spec) {
  if (impl_->spec == spec) return;
  impl_->spec = spec;
  impl_->setter.setFont(FontSpec_ToDescriptor(spec));
}

void FontMetrics::setFontSize(int32_t size) {
  if (impl_->spec.size == size) return;
  impl_->spec.size = size;
  impl_->setter.setFont(FontSpec_ToDescriptor(impl_->spec));
}

void FontMetrics::setBoundsSize(int32_t width, int32_t height) {
  impl_->setter.setBounds({0.0f, 0.0f, float(width), float(height)});
}

IntSize FontMetrics::boundsSize() const {
  const RectF& b = impl_->setter.bounds();
  return {Math_FloatToInt(b.width), Math_FloatToInt(b.height)};
}

FontMetrics FontMetrics_Create(int32_t size) { return FontMetrics(FontSpec{size, 400, 0}); }

int32_t FontMetrics_LineHeight(FontMetrics& metrics) {
  return Math_FloatToInt(std::ceil(metrics.impl()->setter.fontMetrics().lineHeight));
}

IntSize FontMetrics_MeasureText(FontMetrics& metrics, const char* text) {
  return FontMetrics_MeasureLargest(metrics, {text ? text : ""});
}

IntSize FontMetrics_MeasureLargest(FontMetrics& metrics, const std::vector<std::string>& strings) {
  float width = 0.0f, height = 0.0f;
  for (const std::string& s : strings) {
    TextLayout t = metrics.impl()->setter.layout(s);
    width = std::max(width, t.bounds.width);
    height = std::max(height, t.bounds.height);
  }
  return {Math_FloatToInt(std::ceil(double(width)) + 1.0), Math_FloatToInt(std::ceil(double(height)) + 1.0)};
}

AutoManagedBitmap::AutoManagedBitmap(Resource* resource) : resource_(Resources_AddRef(resource)) {}
AutoManagedBitmap::~AutoManagedBitmap() {
  Resources_Release(resource_);
  resource_ = nullptr;
}

IntSize AutoManagedBitmap::size() const {
  Bitmap* b = resource_ ? resource_->bitmap() : nullptr;
  if (!b) return {};
  return {int32_t(b->width) >> b->scaleShift, int32_t(b->height) >> b->scaleShift};
}

void AutoManagedBitmap::draw(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord tint) {
  if (!resource_) return;
  Bitmap* b = resource_->bitmap();
  IntSize s = size();
  if (w == s.width && h == s.height) Render_Driver()->drawBitmap(x, y, b, tint, 0);
  else Render_Driver()->drawBitmapStretched(x, y, b, w, h, tint, RENDER_LINEAR);
}

void ImageView::draw(int32_t atX, int32_t atY) const {
  if (!visible || !image) return;
  IntSize s = image->size();
  if (s.width == 0 || s.height == 0) return;
  int64_t left = int64_t(atX) + x, top = int64_t(atY) + y;
  if (fitMode == IMAGE_FIT_STRETCH) {
    image->draw(Math_FloatToInt(double(left)), Math_FloatToInt(double(top)), width, height, tint);
    return;
  }
  if (fitMode != IMAGE_FIT_INSIDE && fitMode != IMAGE_FIT_FILL) return;
  double sy = double(height) / s.height, sx = double(width) / s.width;
  double scale = fitMode == IMAGE_FIT_INSIDE ? std::min(sy, sx) : std::max(sy, sx);
  int32_t dw = Math_FloatToInt(s.width * scale), dh = Math_FloatToInt(s.height * scale);
  int64_t l = (int64_t(width) - dw) / 2 + left, t = (int64_t(height) - dh) / 2 + top;
  image->draw(Math_FloatToInt(double(l)), Math_FloatToInt(double(t)), dw, dh, tint);
}

}  // namespace svPomelBridge
