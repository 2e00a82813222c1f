#include "widgets/graphics_cache.h"

#include <cstring>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "platform/xml.h"
#include "widgets/widget_testing.h"

namespace {

int32_t StyleOf(const XML_TAG* tag, int32_t style) {
  for (const XML_TAG* t = tag; t; t = t->nextSibling()) {
    if (std::strcmp(t->name(), "style") == 0) {
      if (const XML_ATTRIBUTE* a = t->findAttribute("name")) {
        const char* n = a->value.c_str();
        if (!std::strcmp(n, "Pixel")) style = 1;
        else if (!std::strcmp(n, "Flat")) style = 2;
        else if (!std::strcmp(n, "Shaded")) style = 3;
        else if (!std::strcmp(n, "Classic")) style = 0;
      }
    }
    style = StyleOf(t->firstChild(), style);
  }
  return style;
}

void FreeBitmaps(WidgetGraphics* e) {
  for (Bitmap*& b : e->bitmaps) {
    if (b) Bitmap_Free(b);
    b = nullptr;
  }
}

uint64_t PixelBytes(const WidgetGraphics* e) {
  uint64_t bytes = 0;
  for (const Bitmap* b : e->bitmaps) {
    if (b) bytes += uint64_t(Bitmap_GetPitch(b)) * uint64_t(b->height);
  }
  return bytes;
}

// Drops an entry's bitmaps (the entry stays).
void Drop(WidgetGraphicsCache* cache, WidgetGraphics* e) {
  FreeBitmaps(e);
  cache->bytes = cache->bytes > e->bytes ? cache->bytes - e->bytes : 0;
  e->bytes = 0;
  e->made = false;
}

// Makes an entry's bitmaps in the cache's style when they are not there.
void Make(WidgetGraphicsCache* cache, WidgetGraphics* e) {
  if (e->made) return;
  FreeBitmaps(e);
  if (cache->generate) cache->generate(e, cache->style);
  e->bytes = PixelBytes(e);
  e->made = true;
  cache->bytes += e->bytes;
}

// Drops the bitmaps of the least recently used entries other than keep
// until the cache fits its budget.
void Trim(WidgetGraphicsCache* cache, const WidgetGraphics* keep) {
  while (cache->bytes > cache->budget) {
    WidgetGraphics* oldest = nullptr;
    for (WidgetGraphics* e = cache->first; e; e = e->next) {
      if (e != keep && e->made && (!oldest || e->lastUse < oldest->lastUse)) oldest = e;
    }
    if (!oldest) return;
    Drop(cache, oldest);
  }
}

void OnSkinText(int32_t event, Resource* resource, void* user) {
  if (event != RESOURCE_EVENT_LOADED) return;
  WidgetGraphicsCache* cache = static_cast<WidgetGraphicsCache*>(user);
  string* text = resource ? resource->text() : nullptr;
  WidgetCache_SetStyle(cache, WidgetSkin_ReadStyle(text ? text->c_str() : nullptr));
}

}  // namespace

int32_t WidgetSkin_ReadStyle(const char* text) {
  if (!text) return 1;
  XmlDocument doc;
  // A damaged style text gives the style of what was read before the damage.
  (void)Xml_Parse(&doc, text, nullptr, nullptr);
  return StyleOf(doc.tags.first, 1);
}

int32_t WidgetCache_Scale() {
  int32_t scale = 0;
  Resources_GetOption(RESOURCE_OPTION_SCALE, &scale);
  return scale == 1 ? 1 : 0;
}

WidgetGraphics* WidgetCache_Acquire(WidgetGraphicsCache* cache, int32_t size) {
  if (!cache || size < 1 || size > WIDGET_GRAPHICS_MAX_SIZE) return nullptr;
  for (WidgetGraphics* e = cache->first; e; e = e->next) {
    if (e->size == size) {
      e->refs++;
      return e;
    }
  }
  WidgetGraphics* e = new (std::nothrow) WidgetGraphics;
  if (!e) return nullptr;
  e->size = size;
  e->refs = 1;
  e->next = cache->first;
  cache->first = e;
  // While the cache has room the bitmaps are made at once; past it they
  // are made when the entry is drawn, so that loading many sizes does not
  // make bitmaps only to drop them before they are drawn.
  if (cache->bytes < cache->budget) WidgetCache_Use(cache, e);
  return e;
}

WidgetGraphics* WidgetCache_Use(WidgetGraphicsCache* cache, WidgetGraphics* entry) {
  if (!cache || !entry) return nullptr;
  Make(cache, entry);
  entry->lastUse = ++cache->uses;
  Trim(cache, entry);
  return entry;
}

uint64_t WidgetCache_Bytes(const WidgetGraphicsCache* cache) { return cache ? cache->bytes : 0; }

void WidgetCache_Release(WidgetGraphicsCache* cache, WidgetGraphics** slot) {
  if (!cache || !slot || !*slot) return;
  WidgetGraphics* entry = *slot;
  *slot = nullptr;
  if (--entry->refs > 0) return;
  for (WidgetGraphics** p = &cache->first; *p; p = &(*p)->next) {
    if (*p == entry) {
      *p = entry->next;
      break;
    }
  }
  Drop(cache, entry);
  delete entry;
}

void WidgetCache_SetStyle(WidgetGraphicsCache* cache, int32_t style) {
  if (!cache || style == cache->style) return;
  cache->style = style;
  for (WidgetGraphics* e = cache->first; e; e = e->next) {
    if (!e->made) continue;
    Drop(cache, e);
    Make(cache, e);
  }
  Trim(cache, nullptr);
}

int32_t WidgetCache_Count(const WidgetGraphicsCache* cache) {
  int32_t n = 0;
  for (WidgetGraphics* e = cache ? cache->first : nullptr; e; e = e->next) n++;
  return n;
}

void WidgetCache_AttachSkin(WidgetGraphicsCache* cache, const char* textName) {
  if (!cache->skinText) {
    cache->skinText = Resources_GetText(textName);
    if (cache->skinText) Resource_AddListener(cache->skinText, OnSkinText, cache);
  }
  string* text = cache->skinText ? cache->skinText->text() : nullptr;
  WidgetCache_SetStyle(cache, WidgetSkin_ReadStyle(text ? text->c_str() : nullptr));
}
