// "TABLEVIEW": a vertically scrolling list of full-width cells in sections,
// each section with an optional header and footer cell. A cell shows a
// title, a detail text and an optional image on a background, with a
// separator below it; a state hook may restyle a cell while it is pressed.
// With drag enabled, pulling a pressed cell tells the parent which cell it
// was (MSG_ITEM_DRAGGED, b = the identifier text, c = the pointer): the cell
// pressed, wherever the pointer has got to when it first moves.
//
// Cells are kept in display order with their content positions, so the
// painting and the hit tests find the visible band by binary search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/control.h"
#include "graphics/label.h"

// Two flags the view keeps at 0 and the pressed flag.
struct TableViewCellState {
  uint8_t flag0 = 0;
  uint8_t flag1 = 0;
  uint8_t pressed = 0;
  bool operator==(const TableViewCellState& o) const = default;
};

struct TableViewCellConfiguration;
// hook(effective out, base, state): the effective configuration starts as a
// copy of the base.
using TableViewStateHook =
    std::function<void(TableViewCellConfiguration&, const TableViewCellConfiguration&, const TableViewCellState&)>;

// The defaults draw light texts on a near-black cell, the look of the
// panels the view sits in (a colour word's channel of 0x80 is full white),
// with a dark grey separator line that stands out from the cell.
struct TableViewCellConfiguration {
  std::string title;
  std::string detail;
  std::shared_ptr<svPomelBridge::ImageResource> image;
  bool hasImage = false;
  uint32_t titleColour = 0x808080;
  int32_t titleFontSize = 14;
  uint8_t titlePackedAlignment = 80;  // left, top
  uint32_t titleAlignment = 10;
  uint32_t detailColour = 0x808080;
  int32_t detailFontSize = 14;
  uint8_t detailPackedAlignment = 80;
  uint32_t detailAlignment = 10;
  uint32_t backgroundColour = 0x010101;
  uint32_t reserved = 0;  // not read by the view
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  uint8_t reservedBytes[3] = {1, 1, 1};  // not read by the view
  int32_t insetLeft = 6;
  int32_t insetTop = 6;
  int32_t insetRight = 6;
  int32_t insetBottom = 6;
  int32_t imageGap = 12;
  int32_t titleDetailGap = 4;
  bool separator = true;
  int32_t separatorInset = 8;
  uint32_t separatorColour = 0x121212;
  TableViewStateHook hook;
};

struct TableViewCell {
  std::string identifier;
  TableViewCellConfiguration configuration;
};

struct TableViewSection {
  bool hasHeader = false;
  TableViewCell header;
  std::vector<TableViewCell> cells;
  bool hasFooter = false;
  TableViewCell footer;
};

struct TableViewModel {
  uint32_t backgroundColour = 0;
  bool dragEnabled = false;
  std::vector<TableViewSection> sections;
};

// A cell of the view: a header, a cell or a footer of a row (section).
struct TableViewCellRecord {
  std::string identifier;
  // Made at the first paint; measuring uses the view's own label.
  std::optional<svPomelBridge::LabelView> title;
  std::optional<svPomelBridge::LabelView> detail;
  svPomelBridge::ImageView image;
  svPomelBridge::IntRect imageRect;
  TableViewCellConfiguration base;
  TableViewCellConfiguration effective;
  TableViewCellState state;
  int32_t x = 0, y = 0, width = 0, height = 0;  // content coordinates
  // Inside the cell (relative to its insets).
  svPomelBridge::IntRect titleRect;
  svPomelBridge::IntRect detailRect;
  int32_t measuredWidth = -1;  // the width the cell was measured for
  uint8_t kind = 0;            // 0 cell, 1 header, 2 footer
  uint8_t lastInSection = 0;   // a cell with no cell after it in its section
  int32_t section = 0;
};

struct TABLEVIEWWINDOW : public CONTROLWINDOW {
  uint32_t backgroundColour = 0;
  // Every cell in display order (headers and footers included).
  std::vector<std::unique_ptr<TableViewCellRecord>> cells;
  bool dragEnabled = false;
  PointerRecord* pressPointer = nullptr;
  std::string pressIdentifier;  // the cell pressPointer pressed
  uint32_t generation = 0;  // bumped by each rebuild
  std::vector<int32_t> pressed;  // indices of the cells whose pressed flag is set
  svPomelBridge::LabelView measure;

  TABLEVIEWWINDOW() = default;
  ~TABLEVIEWWINDOW() override = default;
  // Takes the model's background and drag flag, drops every cell and
  // builds the cells of the model, then lays out.
  void rebuildRows(const TableViewModel& model);
};

int32_t TableView_RegisterClass();
// Ignored (0) for a window that is not a table view.
int32_t TableView_SetRows(WINDOW* window, const TableViewModel& model);
