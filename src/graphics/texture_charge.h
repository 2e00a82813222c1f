// The memory of a bitmap's texture, charged to whoever pays for the bitmap.
//
// A render back end copies a bitmap into a texture of about the same size
// the first time it draws it. When the bitmap's own memory is counted
// against a budget (the runtime charges the decoded images and the canvas
// bitmaps of a project), the texture is memory drawn from it and is charged
// to the same budget before the back end takes it; a texture the budget
// refuses is not made, and what would draw it draws nothing. The bitmaps
// nobody keeps books of (the editor's own images, controls and fonts) are
// charged nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

struct Bitmap;

// Installed by whoever keeps the books (a struct of function pointers plus a
// user pointer, set before use).
struct TextureChargeHooks {
  // Charges bytes for a texture made from the bitmap: 1 with the mark of
  // the books charged in *mark, 1 with *mark 0 when nobody keeps books of
  // the bitmap (nothing charged), 0 when the books refuse the bytes (the
  // last-error text says why).
  int32_t (*charge)(void* user, const Bitmap* bitmap, uint64_t bytes, uint64_t* mark) = nullptr;
  // Gives bytes charged under a mark back; books closed or cleared since
  // the charge ignore it.
  void (*refund)(void* user, uint64_t mark, uint64_t bytes) = nullptr;
  void* user = nullptr;
};

// Installs the hooks (copied); null removes them.
void Texture_SetChargeHooks(const TextureChargeHooks* hooks);

// What one texture holds charged: kept in the back end's texture record.
struct TextureCharge {
  uint64_t mark = 0;
  uint64_t bytes = 0;
};

// Makes the charge of the bitmap's texture `bytes` in all (what it held is
// given back first), before the back end takes the memory. 1 when charged
// or nothing is to be charged; 0 when refused: the charge is then empty and
// the last-error text says why.
int32_t Texture_Charge(TextureCharge* charge, const Bitmap* bitmap, uint64_t bytes);

// Gives everything the charge holds back and empties it (the texture went).
void Texture_Refund(TextureCharge* charge);
