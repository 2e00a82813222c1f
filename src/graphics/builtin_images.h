// The built-in images: every named image of the asset generator's table,
// drawn at build time at normal and double density and linked into the
// program's data as 0x8888 bitmap records ("<name>" and "<name>@2x").
//
// Classes register the images they use with the resource manager:
//   Resources_AddBuiltinBitmap("tick", BuiltinImage_Find("tick"));
//   Resources_AddBuiltinBitmap("tick@2x", BuiltinImage_Find("tick@2x"));
// The records are writable: the memory source sets their scale shift and
// the back ends store their textures in them.
#pragma once

#include <cstdint>

struct Bitmap;

// The record of that exact name ("@2x" included), or null.
Bitmap* BuiltinImage_Find(const char* name);

// Number of records.
int32_t BuiltinImage_Count();

