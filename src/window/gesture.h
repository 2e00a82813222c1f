// Multi-touch gestures from a window's pointer input.
//
// A GestureRecognizer is a plain record embedded in a window record (the
// GESTURE widget holds one) and fed from that window's message procedure:
// the window hands every message to onMessage first and treats an answer of
// 1 as handled. The recognizer keeps up to four contacts (fingers), captures
// their pointers with the owner tag 'gesC', keeps a 1 ms window timer so
// that MSG_TIMER arrives once a frame while fingers are down, smooths the
// finger positions in that frame step, classifies the movement as a pan
// (one to four fingers), a two-finger pinch or a two-finger rotation around
// a resting finger, and reports to the same window with the numbered
// messages below, a pointing at one of its result records.
//
// Positions are the pointers' window-space positions (Pointer_GetX /
// Pointer_GetY) in pixels. Scaled positions are pixels times scaleX / scaleY
// truncated toward zero; the classification thresholds are in scaled units,
// squared where the name says so.
//
// Re-entrancy: every message sent to the window may run any code, including
// code that destroys the window and with it the recognizer. After each such
// call the recognizer checks that its window still lives and that it is
// still bound to it, and stops touching itself otherwise. The recognizer
// must therefore live inside its bound window's record or outlive it.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "window/window.h"

// Messages sent to the bound window; b and c are 0.
constexpr uint32_t MSG_GESTURE_PAN_BEGIN = 1536;      // a: GesturePan
constexpr uint32_t MSG_GESTURE_PAN_MOVE = 1537;       // a: GesturePan
constexpr uint32_t MSG_GESTURE_PAN_END = 1538;        // a: 0
constexpr uint32_t MSG_GESTURE_PINCH_BEGIN = 1539;    // a: GesturePinch
constexpr uint32_t MSG_GESTURE_PINCH_CHANGE = 1540;   // a: GesturePinch
constexpr uint32_t MSG_GESTURE_PINCH_END = 1541;      // a: 0
constexpr uint32_t MSG_GESTURE_ROTATE_BEGIN = 1542;   // a: GestureRotation
constexpr uint32_t MSG_GESTURE_ROTATE_CHANGE = 1543;  // a: GestureRotation
constexpr uint32_t MSG_GESTURE_ROTATE_END = 1544;     // a: GestureRotation
constexpr uint32_t MSG_GESTURE_TOUCH_DOWN = 1551;     // a: GestureTouch
constexpr uint32_t MSG_GESTURE_TOUCH_UP = 1552;       // a: GestureTouch

// Owner tag of the pointers the recognizer has captured.
constexpr uint32_t GESTURE_OWNER_TAG = FourCC("gesC");

// Most fingers tracked at once; further fingers are ignored.
constexpr int32_t GESTURE_MAX_CONTACTS = 4;

// Recognizer states.
constexpr int32_t GESTURE_UNDECIDED = 0;
constexpr int32_t GESTURE_PAN = 1;
constexpr int32_t GESTURE_PINCH = 2;
constexpr int32_t GESTURE_ROTATION = 3;
constexpr int32_t GESTURE_REJECTED = 4;
constexpr int32_t GESTURE_FINISHED = 11;  // a finger was lifted and others remain

// The rotation around the first finger.
struct GestureRotation {
  int32_t pivotX = 0;
  int32_t pivotY = 0;
  float total = 0.0f;  // radians since the rotation started, y pointing up
  float delta = 0.0f;  // radians since the previous message
};

struct GesturePinch {
  int32_t centreX = 0;  // the fingers' centroid when the gesture started
  int32_t centreY = 0;
  int32_t distance = 0;  // between the two fingers, pixels
  float scale = 0.0f;    // 1.0 at the start, then the ratio to the last report
};

struct GesturePan {
  int32_t anchorX = 0;  // where the pan is measured from
  int32_t anchorY = 0;
  int32_t frameDX = 0;  // movement of the centroid in this frame
  int32_t frameDY = 0;
  int32_t totalDX = 0;  // movement of the centroid from the anchor
  int32_t totalDY = 0;
  int32_t count = 0;    // fingers in the pan
};

// The position of the pointer that went down or up last.
struct GestureTouch {
  int32_t x = 0;
  int32_t y = 0;
};

struct GestureContact;
class GESTURECONTACTLIST : public list<GESTURECONTACTLIST, GestureContact> {};

// One finger: allocated when it goes down, freed when it is lifted.
struct GestureContact : public element<GESTURECONTACTLIST, GestureContact> {
  PointerRecord* pointer = nullptr;
  int32_t startX = 0, scaledStartX = 0, startY = 0, scaledStartY = 0;
  int32_t smoothX = 0, scaledSmoothX = 0, smoothY = 0, scaledSmoothY = 0;
  int32_t targetX = 0, targetY = 0;  // the pointer's latest position
};

// A centroid of the fingers with its scaled form.
struct GestureCentroid {
  int32_t x = 0, scaledX = 0, y = 0, scaledY = 0;
};

// Thresholds of the classification; GestureRecognizer::init sets them.
struct GestureTuning {
  int32_t pairMinDistanceSq = 25;   // pinch or rotation needs the pair further apart
  int32_t pairPanDistanceSq = 2000; // a pair closer than twice this may pan together
  int32_t threePanSpreadSq = 2000;  // three fingers pan while each is this close to the centroid
  int32_t fourPanSpreadSq = 2000;   // the same for four fingers
  int32_t pinchStartSq = 30;        // squared whole change of the pair's distance
  float pinchAngleRange = 0.31415927f;    // pi / 10: the pair turns at most half of it
  int32_t rotationPivotSq = 50;     // the first finger stays this close to its start
  float rotationStartAngle = 0.44879895f; // pi / 7
  float rejectAngle = 2.41661f;     // a turn beyond it while the first finger moves
  int32_t panStartSq = 90;          // movement that starts a pan
};

struct GestureRecognizer {
  float scaleX = 0.312f;
  float scaleY = 0.312f;
  GestureTuning tuning;
  GestureRotation rotation;
  GesturePinch pinch;
  GesturePan pan;
  GestureTouch touch;
  int32_t state = GESTURE_UNDECIDED;
  GESTURECONTACTLIST contacts;
  GestureCentroid anchor;    // when the gesture started; moved once when a pan starts
  GestureCentroid current;
  int32_t previousX = 0;     // the centroid of the frame before
  int32_t previousY = 0;
  int64_t startDistanceSq = 0;     // of the first two fingers, scaled
  int64_t previousDistanceSq = 0;  // at the last pinch report
  float startAngle = 0.0f;
  float previousAngle = 0.0f;
  float pinchRatio = 0.0f;
  int32_t previousPinchDirection = 0;  // 0 unchanged, 1 apart, 2 together
  WINDOW* window = nullptr;            // the bound window, null when unbound

  // An empty, unbound recognizer.
  GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;
  // Frees the contacts that remain.
  ~GestureRecognizer();

  // Binds the window and resets the state, the pair's start values and the
  // tuning. With width and height both non-zero, the scales become width /
  // the window's width and height / the window's height (a window without
  // width or height keeps the default 0.312). Answers 1.
  int32_t init(WINDOW* bound, int32_t width, int32_t height);
  // The scale computation of init alone: 0.312, or width and height over
  // the bound window's size when both are non-zero.
  void setScale(int32_t width, int32_t height);
  // Unbinds the window. Contacts still held are given up: their pointers
  // lose the owner tag and the capture, the records are freed.
  void detach();
  // 1 when the message was the recognizer's (the window treats it as
  // handled), else 0. Always 0 while unbound. x and y are the local
  // position the message carried; positions are read from the pointer.
  int32_t onMessage(uint32_t message, PointerRecord* pointer, int32_t x, int32_t y);

  // The steps onMessage runs. Each answers false when the bound window died
  // or the recognizer was unbound on the way; the recognizer must then not
  // be touched again.
  bool addContact(PointerRecord* pointer);
  bool removeContact(GestureContact* contact);
  bool step();
  // The state the current contacts suggest (0 while undecided).
  int32_t classify() const;

  // The contact of a pointer, or null.
  GestureContact* findContact(const PointerRecord* pointer) const;

 private:
  bool send(uint32_t message, const void* record);
  void releaseContacts();
  void updateCentroid(GestureCentroid* out) const;
  int32_t scaleXOf(int32_t x) const;
  int32_t scaleYOf(int32_t y) const;
  bool contactLost(const GestureContact* contact) const;
  // Lets go of a finger whose pointer is no longer ours, as if lifted at
  // its last position (the end message of the gesture, then the UP).
  bool dropContact(GestureContact* contact);
};

// The direction from (x1, y1) to (x2, y2) with y pointing up, in radians
// in (-pi, pi]: +pi/2 straight up (x1 == x2, y2 <= y1), -pi/2 straight down.
float Gesture_Angle(float x1, float y1, float x2, float y2);
