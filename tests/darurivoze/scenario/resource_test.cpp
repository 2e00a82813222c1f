// A project resource as a user handles it: a PNG imported through "Create
// Resource" (Ctrl+Shift+R) and its "Load..." button (the desktop's chooser
// answers the file), picked in the project tree, opened in "Edit Resource"
// (which shows the picture) with a double click and closed with the
// window's close box, then again with Escape; the saved project holds it.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/golden.h"
#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class ResourceScenario : public ScenarioTest {};

// The picture's colour: nothing else on the screen has it.
constexpr uint32_t kPictureColour = 0xFF00FF;

// Writes a PNG of the colour with a black band across.
void WritePicture(const std::string& path, int w, int h) {
  std::vector<uint32_t> argb(size_t(w) * size_t(h), 0xFF000000u | kPictureColour);
  for (int x = 0; x < w; ++x) argb[size_t(h / 2) * size_t(w) + size_t(x)] = 0xFF000000u;
  const std::vector<uint8_t> png = Golden_EncodePng(argb.data(), w, h, 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

TEST_F(ResourceScenario, AnImportedPictureOpensInItsEditorWhichClosesByCloseBoxAndEscape) {
  const std::string picture = PathIn("dot.png");
  WritePicture(picture, 48, 32);
  ASSERT_TRUE(StartWithLayout());
  const Box whole = WindowBox();
  const Box tree = TreeArea();
  ASSERT_FALSE(tree.empty()) << "no project tree";
  const Image treeBefore = Grab(tree);

  MoveTo(layout_->interface.centre());
  Key("ctrl+shift+r");
  const Box dialog = WaitForDialog();
  ASSERT_FALSE(dialog.empty()) << "\"Create Resource\" never showed";
  // "Load..." is the last of the three buttons along the dialog's bottom.
  QueueChooserAnswer(picture);
  Click(Point{dialog.x + 8 + (dialog.w - 16) * 5 / 6, dialog.y + dialog.h - 20});
  ASSERT_TRUE(WaitDialogGone()) << "the import left the dialog open";
  Box added;
  ASSERT_TRUE(WaitChanged(treeBefore, &added)) << "the tree shows no new row";
  WaitSettled(tree);
  added = Changed(treeBefore, Grab(tree));
  // The change runs from the rows above (their folder opened) through the
  // new row to the row pushed down below it: the new row is the band of
  // drawn pixels above the last one (rows are parted by blank lines).
  std::vector<Box> bands;
  {
    const Image after = Grab(added);
    int top = -1, left = added.x + added.w;
    for (int y = added.y; y <= added.y + added.h; ++y) {
      int first = -1;
      for (int x = added.x; y < added.y + added.h && x < added.x + added.w && first < 0; ++x) {
        if (!Near(after.at(x, y), 0x242424, 8)) first = x;  // the tree's background
      }
      if (first >= 0) {
        if (top < 0) top = y;
        left = std::min(left, first);
      } else if (top >= 0) {
        bands.push_back(Box{left, top, 1, y - top});
        top = -1;
        left = added.x + added.w;
      }
    }
  }
  ASSERT_GE(bands.size(), 2u) << "no new row in the tree";
  const Box& newRow = bands[bands.size() - 2];
  const Point row{newRow.x + 30, newRow.centre().y};
  // Nothing shows the picture yet. The canvas picked, then the row.
  auto pictureShown = [&] {
    const Image image = Grab(Box{0, 0, whole.w, whole.h});
    int n = 0;
    for (int y = 0; y < whole.h; ++y) {
      for (int x = 0; x < whole.w; ++x) {
        if (!tree.contains(Point{x, y}) && Near(image.at(x, y), kPictureColour, 8)) ++n;
      }
    }
    return n >= 48 * 32 / 2;
  };
  Click(Point{layout_->interface.x + 20, layout_->interface.y + 20});
  WaitSettled(tree);
  EXPECT_FALSE(pictureShown());
  const Image picked = Grab(tree);
  Click(row);
  ASSERT_TRUE(WaitChanged(picked)) << "the row did not show itself selected";
  WaitSettled(tree);

  // "Edit Resource" from a double click on the row: closed by its close
  // box, then by Escape.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    DoubleClick(row);
    const Box editor = WaitForDialog();
    ASSERT_FALSE(editor.empty()) << "\"Edit Resource\" never showed";
    EXPECT_TRUE(WaitUntil(pictureShown)) << "\"Edit Resource\" does not show the picture";
    if (escape) {
      MoveTo(editor.centre());
      Key("Escape");
    } else {
      Click(CloseBoxOf(editor));
    }
    ASSERT_TRUE(WaitDialogGone()) << "\"Edit Resource\" stayed open";
  }

  // The project saved holds the picture.
  const std::string path = PathIn("pictures.qbml");
  ASSERT_TRUE(SaveAs(path));
  EXPECT_EQ(1, CountOf(ReadFile(path), "<RESOURCE name=\"dot\"")) << ReadFile(path);
}

}  // namespace
