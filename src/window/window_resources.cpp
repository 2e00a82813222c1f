// The window system's resource hooks backed by the resource manager: fonts
// of the default family, their bitmap fonts for measuring, the current scale
// level for cache bitmaps, and label views that draw their text in a bitmap
// font of the default family through the render driver's glyph slot, in the
// colours its colour-selection bytes choose (graphics/text_colours.h).
#include <climits>
#include <new>

#include "graphics/bitmapfont.h"
#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_colours.h"
#include "window/window_internal.h"
#include "window/xml_window.h"

namespace {

// A label view: text aligned in a box, one bitmap-font glyph at a time.
struct BitmapLabel {
  cstring<4096> text;
  Resource* font = nullptr;  // counted reference, or null
  int32_t fontSize = 0;
  WindowRect box;
  uint32_t alignment = 0;    // packed: bits 4-5 horizontal, 6-7 vertical
  uint32_t colour = 0;       // colour word; 0 is opaque black
};

BitmapLabel* AsLabel(void* label) { return static_cast<BitmapLabel*>(label); }

void* LabelCreate() {
  void* block = Mem_Alloc(int32_t(sizeof(BitmapLabel)), MEM_TAG_NONE);
  return block ? new (block) BitmapLabel() : nullptr;
}

void LabelDestroy(void* label) {
  BitmapLabel* l = AsLabel(label);
  if (!l) return;
  Resource* font = l->font;
  l->font = nullptr;
  Resources_Release(font);
  l->~BitmapLabel();
  Mem_Free(l, MEM_TAG_NONE);
}

void LabelSetText(void* label, const char* text) {
  if (label) AsLabel(label)->text.set(text ? text : "");
}

void LabelSetFontSize(void* label, int32_t size) {
  BitmapLabel* l = AsLabel(label);
  if (!l || (l->font && l->fontSize == size)) return;
  Resource* old = l->font;
  l->font = size > 0 ? Resources_GetFont(nullptr, size, 0) : nullptr;
  l->fontSize = size;
  Resources_Release(old);
}

void LabelSetBox(void* label, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (label) AsLabel(label)->box = WindowRect{x, y, width, height};
}

void LabelSetAlignment(void* label, uint32_t packed) {
  if (label) AsLabel(label)->alignment = packed;
}

void LabelSetColour(void* label, uint32_t colour) {
  if (label) AsLabel(label)->colour = colour;
}

// Offset of an extent inside a box by a packed alignment field: 1 (and 0)
// start, 3 centre, 2 end.
int64_t AlignIn(uint32_t field, int64_t box, int64_t extent) {
  if (field == 3) return (box - extent) / 2;
  if (field == 2) return box - extent;
  return 0;
}

void LabelDraw(void* label, int32_t x, int32_t y) {
  BitmapLabel* l = AsLabel(label);
  if (!l) return;
  const BitmapFont* font = l->font ? l->font->font() : nullptr;
  RenderDriver* driver = Render_Driver();
  if (!font || !driver || !driver->drawGlyphQuads) return;
  // As a tint, a colour word of opaque mode with no alpha would mean
  // "untinted": give it its full alpha.
  ColourWord tint = l->colour;
  if ((tint >> 30) == 0 && ((tint >> 24) & 0x3F) == 0) tint |= 0x20000000u;
  // A colour-selection byte switches the tint for what follows it, across
  // line breaks too.
  ColourWord current = tint;
  const char* text = l->text.c_str();
  const int32_t lineHeight = BitmapFont_LineHeight(font);
  int32_t lines = 1;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  int64_t top = int64_t(y) + l->box.y +
                AlignIn((l->alignment >> 6) & 3, l->box.height, int64_t(lines) * lineHeight);
  const char* line = text;
  for (int32_t n = 0; n < lines; ++n) {
    const char* end = line;
    while (*end && *end != '\n') ++end;
    RenderRect measured;
    BitmapFont_MeasureText(font, &measured, line, int32_t(end - line), 0);
    int64_t penX = int64_t(x) + l->box.x + AlignIn((l->alignment >> 4) & 3, l->box.width, measured.width);
    int64_t penY = top + int64_t(n) * lineHeight;
    if (penY > INT32_MAX || penY < INT32_MIN) break;
    for (const char* p = line; p < end && penX < INT32_MAX && penX > INT32_MIN; ++p) {
      int32_t code = uint8_t(*p);
      if (int32_t entry = TextColour_Selector(uint32_t(code))) current = TextColour_Word(entry, l->colour);
      if (code < 32) continue;
      penX += driver->drawGlyphQuads(int32_t(penX), int32_t(penY), font, code, current);
    }
    line = *end ? end + 1 : end;
  }
}

Resource* GetFont(int32_t size, int32_t style) { return Resources_GetFont(nullptr, size, style); }

void AddFontRef(Resource* font) { Resources_AddRef(font); }

void ReleaseFont(Resource* font) { Resources_Release(font); }

void MeasureText(Resource* font, const char* text, int32_t* width, int32_t* height) {
  RenderRect r;
  BitmapFont_MeasureText(font ? font->font() : nullptr, &r, text, -1, 0);
  if (width) *width = r.width;
  if (height) *height = r.height;
}

int32_t FontSize(Resource* font) { return font ? font->request.size : 0; }

Resource* GetFamilyFont(const char* family, int32_t size, int32_t style) {
  return Resources_GetFont(family, size, style);
}

bool DescribeFont(Resource* font, string* family, int32_t* size, uint32_t* style) {
  if (!font || font->type != RESOURCE_FONT || font->name.length == 0) return false;
  family->setString(&font->name);
  *size = font->request.size;
  *style = uint32_t(font->request.style);
  return true;
}

int32_t ScaleLevel() {
  int32_t level = 0;
  if (!Resources_GetOption(RESOURCE_OPTION_SCALE, &level)) return 0;
  return level;
}

}  // namespace

WindowResourceHooks Window_ResourceManagerHooks() {
  WindowResourceHooks hooks;
  hooks.getFont = GetFont;
  hooks.addFontRef = AddFontRef;
  hooks.releaseFont = ReleaseFont;
  hooks.measureText = MeasureText;
  hooks.fontSize = FontSize;
  hooks.scaleLevel = ScaleLevel;
  hooks.labelCreate = LabelCreate;
  hooks.labelDestroy = LabelDestroy;
  hooks.labelSetText = LabelSetText;
  hooks.labelSetFontSize = LabelSetFontSize;
  hooks.labelSetBox = LabelSetBox;
  hooks.labelSetAlignment = LabelSetAlignment;
  hooks.labelSetColour = LabelSetColour;
  hooks.labelDraw = LabelDraw;
  return hooks;
}

WindowXmlFontHooks WindowXml_ResourceManagerFontHooks() {
  WindowXmlFontHooks hooks;
  hooks.getFont = GetFamilyFont;
  hooks.describeFont = DescribeFont;
  return hooks;
}
