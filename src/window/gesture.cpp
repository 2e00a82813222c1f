// The gesture recognizer (see gesture.h): contacts, smoothing, the per-frame
// step, classification and the messages to the bound window.
#include "window/gesture.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/mathtables.h"
#include "platform/saturate.h"

namespace {

// The fraction of the remaining distance a smoothed position moves per frame.
constexpr float kSmoothing = 0.58f;

// The square of a coordinate difference. Differences beyond 2^31 - 1 (far
// past every threshold) saturate there, so a sum of two squares stays
// inside 64 bits whatever positions a zoomed window produces.
int64_t Square(int64_t d) {
  const int64_t m = Math_SaturateInt(d < 0 ? -d : d);
  return m * m;
}

int64_t SquaredDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Square(int64_t(x2) - x1) + Square(int64_t(y2) - y1);
}

// Whether two movements along one axis do not point in opposite directions.
bool SameWay(int64_t a, int64_t b) { return a == 0 || b == 0 || (a > 0) == (b > 0); }

// An angle difference brought into -pi .. pi by one turn at most.
float WrapAngle(float angle) {
  if (angle < -Math_Pi) return angle + 2.0f * Math_Pi;
  if (angle > Math_Pi) return angle - 2.0f * Math_Pi;
  return angle;
}

// Whether a window handle taken before a call that may have run other code
// still names the same live window. A freed record whose address was handed
// to a new window passes the tag test; comparing a per-window serial number
// taken before the call closes that gap.
bool WindowLives(WINDOW* window) { return Window_IsValid(window); }

}  // namespace

float Gesture_Angle(float x1, float y1, float x2, float y2) {
  if (x1 == x2) return y2 <= y1 ? Math_Pi * 0.5f : -Math_Pi * 0.5f;
  const float quotient = (y1 - y2) / (x2 - x1);
  float angle = float(std::atan(double(quotient)));
  if (x2 < x1) angle += Math_Pi;
  if (angle > Math_Pi) angle -= 2.0f * Math_Pi;
  return angle;
}

GestureRecognizer::~GestureRecognizer() { releaseContacts(); }

int32_t GestureRecognizer::scaleXOf(int32_t x) const { return Math_FloatToInt(float(x) * scaleX); }

int32_t GestureRecognizer::scaleYOf(int32_t y) const { return Math_FloatToInt(float(y) * scaleY); }

void GestureRecognizer::setScale(int32_t width, int32_t height) {
  scaleX = 0.312f;
  scaleY = 0.312f;
  if (width == 0 || height == 0) return;
  const int32_t windowWidth = Window_GetWidth(window);
  const int32_t windowHeight = Window_GetHeight(window);
  // A window without size gives no ratio; the defaults stay.
  if (windowWidth <= 0 || windowHeight <= 0) return;
  scaleX = float(width) / float(windowWidth);
  scaleY = float(height) / float(windowHeight);
}

int32_t GestureRecognizer::init(WINDOW* bound, int32_t width, int32_t height) {
  window = bound;
  state = GESTURE_UNDECIDED;
  startDistanceSq = 0;
  startAngle = FLT_MAX;
  pinchRatio = FLT_MAX;
  previousPinchDirection = 0;
  tuning = GestureTuning();
  setScale(width, height);
  return 1;
}

void GestureRecognizer::detach() {
  releaseContacts();
  state = GESTURE_UNDECIDED;
  window = nullptr;
}

void GestureRecognizer::releaseContacts() {
  while (GestureContact* contact = contacts.first) {
    PointerRecord* pointer = contact->pointer;
    // A pointer that went back to the pool and out again belongs to someone
    // else now: only a live pointer still tagged as ours is let go.
    if (Pointer_IsLive(pointer) && Pointer_GetOwnerTag(pointer) == GESTURE_OWNER_TAG) {
      Pointer_SetOwnerTag(pointer, 0);
      if (window && Pointer_GetWindow(pointer) == window) Pointer_ReleaseCapture(pointer);
    }
    contact->unlink();
    contact->~GestureContact();
    Mem_Free(contact, MEM_TAG_NONE);
  }
}

GestureContact* GestureRecognizer::findContact(const PointerRecord* pointer) const {
  for (GestureContact* c = contacts.first; c; c = c->next) {
    if (c->pointer == pointer) return c;
  }
  return nullptr;
}

// The mean of the smoothed positions: the sum times the reciprocal of the
// count, truncated toward zero.
void GestureRecognizer::updateCentroid(GestureCentroid* out) const {
  const int32_t count = contacts.count;
  if (count <= 0) return;
  int64_t sumX = 0, sumY = 0;
  for (GestureContact* c = contacts.first; c; c = c->next) {
    sumX += c->smoothX;
    sumY += c->smoothY;
  }
  const float reciprocal = Math_ReciprocalTable[count];
  out->x = Math_FloatToInt(float(sumX) * reciprocal);
  out->y = Math_FloatToInt(float(sumY) * reciprocal);
  out->scaledX = scaleXOf(out->x);
  out->scaledY = scaleYOf(out->y);
}

bool GestureRecognizer::send(uint32_t message, const void* record) {
  WINDOW* bound = window;
  // Messages only go to a live window.
  if (!WindowLives(bound)) return false;
  Window_SendMessage(bound, message, reinterpret_cast<intptr_t>(record), 0, 0);
  // The handler may have destroyed the window, and the recognizer with it:
  // the window is checked before the recognizer is read.
  return WindowLives(bound) && window == bound;
}

bool GestureRecognizer::addContact(PointerRecord* pointer) {
  if (!Pointer_IsLive(pointer)) return true;
  if (contacts.count >= GESTURE_MAX_CONTACTS) return true;
  // A rotation or a rejected pair keeps its fingers.
  if (state >= GESTURE_ROTATION && state <= 10) return true;
  if (GestureContact* held = findContact(pointer)) {
    // A second press of a pointer already held (a double click without the
    // release between) is the same finger. A record we lost and that came
    // back as a new finger lets the old finger go first.
    if (!contactLost(held)) return true;
    if (!dropContact(held)) return false;
    if (contacts.count >= GESTURE_MAX_CONTACTS) return true;
    if (state >= GESTURE_ROTATION && state <= 10) return true;
  }
  void* block = Mem_Alloc(int32_t(sizeof(GestureContact)), MEM_TAG_NONE);
  if (!block) return true;
  const int32_t before = state;
  if (state == GESTURE_PAN || state == GESTURE_FINISHED) state = GESTURE_UNDECIDED;

  GestureContact* contact = new (block) GestureContact();
  contact->pointer = pointer;
  const int32_t x = Pointer_GetX(pointer);
  const int32_t y = Pointer_GetY(pointer);
  contact->startX = contact->smoothX = contact->targetX = x;
  contact->startY = contact->smoothY = contact->targetY = y;
  contact->scaledStartX = contact->scaledSmoothX = scaleXOf(x);
  contact->scaledStartY = contact->scaledSmoothY = scaleYOf(y);
  contacts.append(contact);

  updateCentroid(&current);
  anchor = current;

  if (contacts.count == 2) {
    const GestureContact* a = contacts.first;
    const GestureContact* b = a->next;
    startDistanceSq = SquaredDistance(a->scaledSmoothX, a->scaledSmoothY, b->scaledSmoothX,
                                      b->scaledSmoothY);
    previousDistanceSq = startDistanceSq;
    startAngle = Gesture_Angle(float(a->scaledSmoothX), float(a->scaledSmoothY),
                               float(b->scaledSmoothX), float(b->scaledSmoothY));
    previousAngle = startAngle;
    previousPinchDirection = 0;
  }

  WINDOW* bound = window;
  // Capturing tells the window the pointer left, which runs its handlers.
  Pointer_Capture(pointer, bound);
  if (!WindowLives(bound) || window != bound) return false;
  Pointer_SetOwnerTag(pointer, GESTURE_OWNER_TAG);

  if (before == GESTURE_PAN) return send(MSG_GESTURE_PAN_END, nullptr);
  return true;
}

bool GestureRecognizer::removeContact(GestureContact* contact) {
  uint32_t endMessage = 0;
  const void* endRecord = nullptr;
  if (state == GESTURE_PAN) {
    endMessage = MSG_GESTURE_PAN_END;
  } else if (contacts.count == 2) {
    if (state == GESTURE_PINCH) {
      pinchRatio = 0.0f;
      state = GESTURE_UNDECIDED;
      endMessage = MSG_GESTURE_PINCH_END;
    } else if (state == GESTURE_ROTATION) {
      rotation.pivotX = contacts.first->smoothX;
      rotation.pivotY = contacts.first->smoothY;
      rotation.delta = 0.0f;
      state = GESTURE_UNDECIDED;
      endMessage = MSG_GESTURE_ROTATE_END;
      endRecord = &rotation;
    }
    // The finger that stays starts afresh where it is now, so that it can
    // serve as the resting finger of the next rotation.
    GestureContact* stays = contacts.first == contact ? contact->next : contacts.first;
    if (stays && Pointer_IsLive(stays->pointer)) {
      stays->startX = Pointer_GetX(stays->pointer);
      stays->startY = Pointer_GetY(stays->pointer);
      stays->scaledStartX = scaleXOf(stays->startX);
      stays->scaledStartY = scaleYOf(stays->startY);
    }
  }

  contact->unlink();
  contact->~GestureContact();
  Mem_Free(contact, MEM_TAG_NONE);

  if (contacts.count == 0) {
    state = GESTURE_UNDECIDED;
  } else if (state != GESTURE_PINCH) {
    // A pinch of three fingers goes on with the remaining two.
    state = GESTURE_FINISHED;
  }
  if (endMessage) return send(endMessage, endRecord);
  return true;
}

// A contact whose pointer is no longer ours: given back to the pool (and
// perhaps handed out again), or its capture or owner taken away.
bool GestureRecognizer::contactLost(const GestureContact* contact) const {
  PointerRecord* pointer = contact->pointer;
  return !Pointer_IsLive(pointer) || !Pointer_IsCaptured(pointer) ||
         Pointer_GetOwnerTag(pointer) != GESTURE_OWNER_TAG ||
         Pointer_GetWindow(pointer) != window;
}

bool GestureRecognizer::dropContact(GestureContact* contact) {
  touch.x = contact->targetX;
  touch.y = contact->targetY;
  if (!removeContact(contact)) return false;
  return send(MSG_GESTURE_TOUCH_UP, &touch);
}

int32_t GestureRecognizer::classify() const {
  const int32_t count = contacts.count;
  const GestureContact* a = contacts.first;
  if (count == 1) {
    return SquaredDistance(a->scaledStartX, a->scaledStartY, a->scaledSmoothX,
                           a->scaledSmoothY) > tuning.panStartSq
               ? GESTURE_PAN
               : GESTURE_UNDECIDED;
  }
  const int64_t centroidMovedSq =
      SquaredDistance(anchor.scaledX, anchor.scaledY, current.scaledX, current.scaledY);
  if (count == 2) {
    const GestureContact* b = a->next;
    const int64_t g =
        SquaredDistance(a->scaledSmoothX, a->scaledSmoothY, b->scaledSmoothX, b->scaledSmoothY);
    if (g < 2 * int64_t(tuning.pairPanDistanceSq)) {
      // Two fingers close together that move the same way, by similar
      // amounts, pan together.
      const int64_t ax = int64_t(a->scaledSmoothX) - a->scaledStartX;
      const int64_t ay = int64_t(a->scaledSmoothY) - a->scaledStartY;
      const int64_t bx = int64_t(b->scaledSmoothX) - b->scaledStartX;
      const int64_t by = int64_t(b->scaledSmoothY) - b->scaledStartY;
      const int64_t aMoved = Square(ax) + Square(ay);
      const int64_t bMoved = Square(bx) + Square(by);
      const int64_t larger = aMoved > bMoved ? aMoved : bMoved;
      const int64_t smaller = aMoved > bMoved ? bMoved : aMoved;
      // larger < 2 * smaller, without the doubling.
      if (aMoved > 0 && bMoved > 0 && SameWay(ax, bx) && SameWay(ay, by) &&
          larger - smaller < smaller && centroidMovedSq > tuning.panStartSq) {
        return GESTURE_PAN;
      }
    }
    if (g > tuning.pairMinDistanceSq) {
      const float turn = WrapAngle(Gesture_Angle(float(a->scaledSmoothX), float(a->scaledSmoothY),
                                                 float(b->scaledSmoothX), float(b->scaledSmoothY)) -
                                   startAngle);
      const float size = std::fabs(turn);
      const int64_t pivotMovedSq =
          SquaredDistance(a->scaledStartX, a->scaledStartY, a->scaledSmoothX, a->scaledSmoothY);
      if (pivotMovedSq < tuning.rotationPivotSq && size > tuning.rotationStartAngle) {
        return GESTURE_ROTATION;
      }
      if (size > tuning.rejectAngle) return GESTURE_REJECTED;
      if (size < tuning.pinchAngleRange * 0.5f) {
        const int32_t change = Math_FloatToInt(std::sqrt(float(g)) -
                                               std::sqrt(float(startDistanceSq)));
        if (int64_t(change) * change > tuning.pinchStartSq) return GESTURE_PINCH;
      }
    }
    return GESTURE_UNDECIDED;
  }
  if (count == 3 || count == 4) {
    const int64_t spread = count == 3 ? tuning.threePanSpreadSq : tuning.fourPanSpreadSq;
    for (const GestureContact* c = a; c; c = c->next) {
      if (SquaredDistance(c->scaledSmoothX, c->scaledSmoothY, current.scaledX, current.scaledY) >
          spread) {
        return GESTURE_UNDECIDED;
      }
    }
    return centroidMovedSq > tuning.panStartSq ? GESTURE_PAN : GESTURE_UNDECIDED;
  }
  return GESTURE_UNDECIDED;
}

bool GestureRecognizer::step() {
  // Fingers whose pointers were taken away never send their release: they
  // are let go here as if lifted.
  for (GestureContact* c = contacts.first; c;) {
    GestureContact* next = c->next;
    if (contactLost(c)) {
      if (!dropContact(c)) return false;
      // The handlers may have changed the list: start over.
      next = contacts.first;
    }
    c = next;
  }
  if (contacts.count == 0) return true;

  bool moved = false;
  for (GestureContact* c = contacts.first; c; c = c->next) {
    c->targetX = Pointer_GetX(c->pointer);
    c->targetY = Pointer_GetY(c->pointer);
    const int32_t stepX = Math_FloatToInt(float(int64_t(c->targetX) - c->smoothX) * kSmoothing);
    const int32_t stepY = Math_FloatToInt(float(int64_t(c->targetY) - c->smoothY) * kSmoothing);
    if (stepX == 0 && stepY == 0) continue;
    c->smoothX = Math_SaturateInt(int64_t(c->smoothX) + stepX);
    c->smoothY = Math_SaturateInt(int64_t(c->smoothY) + stepY);
    c->scaledSmoothX = scaleXOf(c->smoothX);
    c->scaledSmoothY = scaleYOf(c->smoothY);
    moved = true;
  }
  if (!moved) return true;

  previousX = current.x;
  previousY = current.y;
  updateCentroid(&current);

  bool starting = false;
  if (state == GESTURE_UNDECIDED) {
    const int32_t result = classify();
    if (result != GESTURE_UNDECIDED) {
      state = result;
      starting = true;
    }
  }

  if (state == GESTURE_PAN) {
    if (starting) {
      // Measure the pan from where it crossed the threshold, not from where
      // the fingers went down: the anchor moves toward the centroid by the
      // threshold distance.
      const float d = std::sqrt(float(SquaredDistance(anchor.scaledX, anchor.scaledY,
                                                      current.scaledX, current.scaledY)));
      if (d > 0.0f) {
        const float fraction = std::sqrt(float(tuning.panStartSq)) / d;
        anchor.x = Math_SaturateInt(anchor.x +
                           int64_t(Math_FloatToInt(float(int64_t(current.x) - anchor.x) * fraction)));
        anchor.y = Math_SaturateInt(anchor.y +
                           int64_t(Math_FloatToInt(float(int64_t(current.y) - anchor.y) * fraction)));
        anchor.scaledX = scaleXOf(anchor.x);
        anchor.scaledY = scaleYOf(anchor.y);
      }
      pan.anchorX = anchor.x;
      pan.anchorY = anchor.y;
      pan.count = contacts.count;
      pan.frameDX = pan.totalDX = Math_SaturateInt(int64_t(current.x) - anchor.x);
      pan.frameDY = pan.totalDY = Math_SaturateInt(int64_t(current.y) - anchor.y);
      return send(MSG_GESTURE_PAN_BEGIN, &pan);
    }
    pan.frameDX = Math_SaturateInt(int64_t(current.x) - previousX);
    pan.frameDY = Math_SaturateInt(int64_t(current.y) - previousY);
    pan.totalDX = Math_SaturateInt(int64_t(current.x) - anchor.x);
    pan.totalDY = Math_SaturateInt(int64_t(current.y) - anchor.y);
    return send(MSG_GESTURE_PAN_MOVE, &pan);
  }

  if (state == GESTURE_PINCH && contacts.count >= 2) {
    const GestureContact* a = contacts.first;
    const GestureContact* b = a->next;
    const int64_t f = SquaredDistance(a->smoothX, a->smoothY, b->smoothX, b->smoothY);
    // Two fingers that met at one point give no ratio: count it as unchanged.
    const float ratioSq = previousDistanceSq > 0 ? float(f) / float(previousDistanceSq) : 1.0f;
    const int32_t direction = ratioSq > 1.0f ? 1 : (ratioSq < 1.0f ? 2 : 0);
    const bool report = starting || direction == previousPinchDirection;
    // A reversal costs one frame without a message.
    previousPinchDirection = direction;
    if (!report) return true;
    pinchRatio = std::sqrt(ratioSq);
    previousDistanceSq = f;
    pinch.centreX = anchor.x;
    pinch.centreY = anchor.y;
    pinch.distance = Math_FloatToInt(std::sqrt(float(f)));
    pinch.scale = starting ? 1.0f : pinchRatio;
    return send(starting ? MSG_GESTURE_PINCH_BEGIN : MSG_GESTURE_PINCH_CHANGE, &pinch);
  }

  if (state == GESTURE_ROTATION && contacts.count >= 2) {
    const GestureContact* a = contacts.first;
    const GestureContact* b = a->next;
    // The start frame continues the scaled start angle; later frames use the
    // finer pixel positions.
    const float angle =
        starting ? Gesture_Angle(float(a->scaledSmoothX), float(a->scaledSmoothY),
                                 float(b->scaledSmoothX), float(b->scaledSmoothY))
                 : Gesture_Angle(float(a->smoothX), float(a->smoothY), float(b->smoothX),
                                 float(b->smoothY));
    const float delta = WrapAngle(angle - previousAngle);
    previousAngle = angle;
    if (starting) {
      rotation.pivotX = a->smoothX;
      rotation.pivotY = a->smoothY;
      rotation.total = delta;
      rotation.delta = delta;
      return send(MSG_GESTURE_ROTATE_BEGIN, &rotation);
    }
    rotation.delta = delta;
    rotation.total += delta;
    return send(MSG_GESTURE_ROTATE_CHANGE, &rotation);
  }
  // Rejected and finished gestures report nothing.
  return true;
}

int32_t GestureRecognizer::onMessage(uint32_t message, PointerRecord* pointer, int32_t x,
                                     int32_t y) {
  (void)x;
  (void)y;
  if (!window) return 0;
  switch (message) {
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      WINDOW* bound = window;
      if (!addContact(pointer)) return 1;
      // A timer of 1 ms fires on every frame while fingers are down.
      if (contacts.count > 0) Window_SetTimer(bound, 1, 0);
      // Taken after the contact was added: letting go of a lost finger on
      // the way reports that finger's position in the same record.
      touch.x = Pointer_GetX(pointer);
      touch.y = Pointer_GetY(pointer);
      send(MSG_GESTURE_TOUCH_DOWN, &touch);
      return 1;
    }
    case MSG_MOUSEMOVE:
      // Positions are read in the frame step.
      return 1;
    case MSG_LBUTTONUP: {
      if (!Pointer_IsLive(pointer) || !Pointer_IsCaptured(pointer) ||
          Pointer_GetOwnerTag(pointer) != GESTURE_OWNER_TAG) {
        return 0;
      }
      GestureContact* contact = findContact(pointer);
      if (!contact) return 0;
      touch.x = Pointer_GetX(pointer);
      touch.y = Pointer_GetY(pointer);
      Pointer_SetOwnerTag(pointer, 0);
      Pointer_ReleaseCapture(pointer);
      if (!removeContact(contact)) return 1;
      send(MSG_GESTURE_TOUCH_UP, &touch);
      return 1;
    }
    case MSG_TIMER:
      if (contacts.count > 0) {
        step();
      } else {
        Window_KillTimer(window);
      }
      return 1;
    default:
      return 0;
  }
}
