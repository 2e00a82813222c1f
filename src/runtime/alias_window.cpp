// Aliases: windows that show another object and forward touches to it.
#include <new>

#include "graphics/render.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"

namespace {

// The platform's XML escapes: a backslash before quotes and backslashes.
void AppendEscaped(string* out, const char* text) { out->appendEscapedN(text, String_Length(text), "\"\\"); }

// Frees a forwarded record: it leaves the target's pointer list first.
void FreeForward(ForwardedTouch* f) {
  f->unlink();
  if (PointerRecord* r = f->forwarded) {
    f->forwarded = nullptr;
    if (Pointer_IsValid(r)) Pointer_Free(r);
  }
  delete f;
}

ForwardedTouch* FindForward(OBJECTALIAS* alias, PointerRecord* source) {
  for (ForwardedTouch* f = alias->forwards.first; f; f = f->next) {
    if (f->source == source) return f;
  }
  return nullptr;
}

// Places the forwarded record at the alias-local point (x, y) of the target.
void MoveForward(ForwardedTouch* f, const PointerRecord* source, int32_t x, int32_t y) {
  PointerRecord* r = f->forwarded;
  WINDOW* target = f->target;
  r->previousX = r->x;
  r->previousY = r->y;
  r->x = x + target->originX;
  r->y = y + target->originY;
  if (Pointer_IsValid(source)) {
    r->previousDesktopX = r->desktopX;
    r->previousDesktopY = r->desktopY;
    r->desktopX = source->desktopX;
    r->desktopY = source->desktopY;
    r->hasDesktopPosition = source->hasDesktopPosition;
    r->kind = source->kind;
  }
}

bool TargetAlive(const ForwardedTouch* f) { return Window_IsAlive(f->target, f->targetSerial); }

}  // namespace

void* ForwardedTouch::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocRecord(runtime, size);
}
void ForwardedTouch::operator delete(void* block) noexcept { Runtime_FreeRecord(block); }

OBJECTALIAS::OBJECTALIAS() {
  text.set("ALIAS");
  createProc = Alias_Create;
  destroyProc = Alias_Delete;
  messageProc = Alias_Message;
  paintProc = Alias_Draw;
}

OBJECTALIAS::~OBJECTALIAS() { detach(this); }

void* OBJECTALIAS::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocWindow(runtime, size);
}
void OBJECTALIAS::operator delete(void* block) noexcept { Runtime_FreeWindow(block); }

OBJECT* OBJECTALIAS::target() const {
  return element<ALIAS_LIST, OBJECTALIAS>::owner ? targetObject : nullptr;
}

void OBJECTALIAS::detach(OBJECTALIAS* alias) {
  if (!alias) return;
  // The target is going or another one is taken: its forwarded pointers are
  // dropped and never sent to it again.
  while (ForwardedTouch* f = alias->forwards.first) FreeForward(f);
  alias->element<ALIAS_LIST, OBJECTALIAS>::unlink();
  alias->targetObject = nullptr;
}

int32_t OBJECTALIAS::resolve(OBJECTALIAS* alias) {
  if (!alias) return 0;
  ControllerRuntime* runtime = alias->runtime ? alias->runtime : Runtime_FromWindow(alias);
  OBJECT* found = nullptr;
  if (runtime && runtime->rootObject && alias->path.length) {
    SCOPE* scope = runtime->rootObject->scope.findPath(alias->path.c_str());
    if (scope && scope->window && scope->window != alias->targetObject) found = scope->window;
    if (scope && scope->window == alias->targetObject) found = alias->targetObject;
  }
  if (found != alias->targetObject || !found) detach(alias);
  if (found) {
    found->aliases.append(alias);
    alias->targetObject = found;
    Window_SetTransparent(alias, 1);
    Window_Resize(alias, found->rect.width, found->rect.height, 1);
  }
  if (runtime) runtime->reportAlias(alias, 0);
  return 1;
}

void Runtime_ResolveAliasesBelow(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  for (WINDOW* w = window->first; w;) {
    WINDOW* following = w->next;
    Runtime_ResolveAliasesBelow(w);
    w = following;
  }
  if (Window_IsOfClass(window, RUNTIME_ALIAS_TAG)) {
    OBJECTALIAS* alias = static_cast<OBJECTALIAS*>(window);
    if (!alias->target()) OBJECTALIAS::resolve(alias);
  }
}

WINDOW* Alias_Create(WINDOW* parent) {
  OBJECTALIAS* a = new (Runtime_OfWindow(parent)) OBJECTALIAS();
  if (!a) return nullptr;
  a->messageProc = nullptr;
  a->paintProc = nullptr;
  return a;
}

void Alias_Delete(WINDOW* window) {
  if (window) delete window;
}

void Alias_Draw(WINDOW* window, int32_t width, int32_t height) {
  OBJECTALIAS* alias = static_cast<OBJECTALIAS*>(window);
  OBJECT* target = alias->target();
  if (target && Window_IsValid(target)) {
    WindowPaintProc paint = target->paintProc;
    if (!paint && target->windowClass) paint = target->windowClass->paintProc;
    if (paint) paint(target, width, height);
    return;
  }
  RenderDriver* d = Render_Driver();
  if (!d || !d->fillRect) return;
  // A grey checker pattern of 8-pixel squares over the alias.
  for (int32_t y = 0; y < height; y += 8) {
    for (int32_t x = ((y / 8) & 1) * 8; x < width; x += 16) {
      d->fillRect(x, y, width - x < 8 ? width - x : 8, height - y < 8 ? height - y : 8, 0x40404040u);
    }
  }
}

intptr_t Alias_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  OBJECTALIAS* alias = static_cast<OBJECTALIAS*>(window);
  switch (message) {
    case MSG_CREATE:
      alias->runtime = Runtime_OfWindow(window);
      if (!alias->runtime) return 0;
      alias->capturing = 1;
      return 1;
    case MSG_DESTROY:
      // Touches still forwarded end on the target.
      while (ForwardedTouch* f = alias->forwards.first) {
        if (TargetAlive(f) && Pointer_IsValid(f->forwarded)) {
          Window_SendMessage(f->target, MSG_LBUTTONUP, reinterpret_cast<intptr_t>(f->forwarded),
                             f->forwarded->x - f->target->originX, f->forwarded->y - f->target->originY);
        }
        if (alias->forwards.first == f) FreeForward(f);
      }
      OBJECTALIAS::detach(alias);
      return 1;
    case MSG_XML_READ: {
      if (!a) return 0;
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      cstring<512> path;
      if (AttributeList_GetString(&tag->attributes, "path", &path)) {
        // A path longer than the field names nothing (never a cut prefix).
        if (path.length >= ALIAS_PATH_SIZE) path.clear();
        alias->path.set(path.c_str());
      }
      if (alias->path.length) {
        OBJECTALIAS::resolve(alias);
      } else {
        OBJECTALIAS::detach(alias);
        if (alias->runtime) alias->runtime->reportAlias(alias, 0);
      }
      return 1;
    }
    case MSG_XML_WRITE:
      if (!a) return 0;
      reinterpret_cast<string*>(a)->append(" path=\"");
      AppendEscaped(reinterpret_cast<string*>(a), alias->path.c_str());
      reinterpret_cast<string*>(a)->append("\"");
      return 1;
    default:
      break;
  }
  if (message < MSG_MOUSEMOVE || message > MSG_MOUSE_HIT) return 0;
  OBJECT* target = alias->target();
  if (!target) return 0;
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  const int32_t x = int32_t(b);
  const int32_t y = int32_t(c);
  switch (message) {
    case MSG_MOUSEENTER:
      if (alias->capturing) return 0;
      [[fallthrough]];
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      if (!Pointer_IsLive(p)) return 0;
      Pointer_Capture(p, alias);
      ForwardedTouch* f = FindForward(alias, p);
      if (!f) {
        f = new (alias->runtime) ForwardedTouch();
        if (!f) return 1;
        f->forwarded = Pointer_Alloc(sizeof(PointerRecord));
        if (!f->forwarded) {
          delete f;
          return 1;
        }
        f->source = p;
        alias->forwards.append(f);
      }
      f->target = target;
      f->targetSerial = Window_GetSerial(target);
      PointerRecord* r = f->forwarded;
      r->window = target;
      r->flags = PF_LEFT | PF_INSIDE;
      r->x = r->previousX = x + target->originX;
      r->y = r->previousY = y + target->originY;
      MoveForward(f, p, x, y);
      target->pointers.prepend(r);
      const uint64_t aliasSerial = Window_GetSerial(alias);
      Window_SendMessage(target, message, reinterpret_cast<intptr_t>(r), x, y);
      (void)aliasSerial;
      return 1;
    }
    case MSG_MOUSEMOVE: {
      ForwardedTouch* f = FindForward(alias, p);
      if (!f) return 0;
      if (!TargetAlive(f)) {
        FreeForward(f);
        return 1;
      }
      MoveForward(f, p, x, y);
      Window_SendMessage(f->target, MSG_MOUSEMOVE, reinterpret_cast<intptr_t>(f->forwarded), x, y);
      return 1;
    }
    case MSG_MOUSELEAVE:
      if (alias->capturing) return 0;
      [[fallthrough]];
    case MSG_LBUTTONUP: {
      Pointer_ReleaseCapture(p);
      ForwardedTouch* f = FindForward(alias, p);
      if (!f) return 0;
      const uint64_t serial = Window_GetSerial(alias);
      if (TargetAlive(f)) {
        MoveForward(f, p, x, y);
        f->forwarded->flags &= ~PF_LEFT;
        Window_SendMessage(f->target, MSG_LBUTTONUP, reinterpret_cast<intptr_t>(f->forwarded), x, y);
      }
      // The target's handler may have ended the alias or its touches.
      if (Window_IsAlive(alias, serial) && FindForward(alias, p) == f) FreeForward(f);
      return 1;
    }
    case MSG_MOUSE_HIT:
      return Window_SendMessage(target, MSG_MOUSE_HIT, a, x + alias->originX - target->originX,
                                y + alias->originY - target->originY);
    default:
      return 0;
  }
}
