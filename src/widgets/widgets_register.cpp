// Registration of every widget class at start-up, in the fixed order.
#include "runtime/runtime.h"
#include "widgets/breakpoint.h"
#include "widgets/canvas.h"
#include "widgets/container.h"
#include "widgets/custombutton.h"
#include "widgets/fader.h"
#include "widgets/gesture.h"
#include "widgets/image.h"
#include "widgets/knob.h"
#include "widgets/leds.h"
#include "widgets/monitor.h"
#include "widgets/multiball.h"
#include "widgets/multislider.h"
#include "widgets/orvexmenu.h"
#include "widgets/pads.h"
#include "widgets/physics.h"
#include "widgets/range.h"
#include "widgets/ringarea.h"
#include "widgets/signalscope.h"
#include "widgets/stepsequencer.h"
#include "widgets/surfacelcd.h"
#include "widgets/switches.h"
#include "widgets/text.h"
#include "widgets/widget.h"

void Widgets_RegisterClasses(ControllerRuntime* runtime) {
  // The canvas library joins the script machine at every reset from now on.
  if (runtime) runtime->registerCanvasLibrary = Canvas_RegisterLibrary;
  Physics_InitTables();
  // The fixed order; later classes join here.
  Fader_RegisterClass();
  Multiball_RegisterClass();
  Pads_RegisterClass();
  Switches_RegisterClass();
  Leds_RegisterClass();
  MultiSlider_RegisterClass();
  RingArea_RegisterClass();
  SignalScope_RegisterClass();
  Container_RegisterClass();
  Tab_RegisterClass();
  SurfaceLCD_RegisterClass();
  Knob_RegisterClass();
  CustomButton_RegisterClass();
  Range_RegisterClass();
  Image_RegisterClass();
  Breakpoint_RegisterClass();
  StepSwitch_RegisterClass();
  StepSlider_RegisterClass();
  StepNote_RegisterClass();
  Monitor_RegisterClass();
  Text_RegisterClass();
  Gesture_RegisterClass();
  OrvexMenu_RegisterClass();
  Canvas_RegisterClass();
}
