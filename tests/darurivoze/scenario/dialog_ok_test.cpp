// A dialog's "OK" keeps what was typed: names typed into the creation
// dialogs and into "Edit Resource" and confirmed with a click on "OK" (or,
// in "Edit Resource", where closing is "OK", on the close box) are what the
// saved project holds, and a rename made so is one step of Undo.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class DialogOkScenario : public ScenarioTest {
 protected:
  // Waits for a dialog other than the one in the box (it may follow the
  // box's at once, with no frame without a dialog in between).
  Box WaitForOtherDialog(Box gone) {
    Box shown;
    if (!WaitUntil([&] {
          shown = FindDialog();
          return !shown.empty() && (shown.w != gone.w || shown.h != gone.h);
        })) {
      return Box();
    }
    WaitSettled(shown);
    return FindDialog();
  }
};

TEST_F(DialogOkScenario, NamesTypedAndConfirmedWithOkAreSaved) {
  ASSERT_TRUE(StartWithLayout());
  struct Creation {
    const char* chord;
    const char* name;
    const char* saved;  // how the saved project holds it
  };
  const Creation creations[] = {
      {"ctrl+shift+e", "level", "<VARIABLE name=\"level"},
      {"ctrl+shift+x", "pulse", "<SCRIPT name=\"pulse()\""},
      {"ctrl+shift+m", "synth", "<MIDIOUT name=\"synth\""},
      {"ctrl+shift+i", "Stage", "text=\"Stage\""},
  };
  for (const Creation& c : creations) {
    SCOPED_TRACE(c.name);
    MoveTo(layout_->interface.centre());
    Key(c.chord);
    const Box dialog = WaitForDialog();
    ASSERT_FALSE(dialog.empty()) << "no dialog came up for " << c.chord;
    // The name field has the focus, its text (if any) selected.
    Type(c.name);
    const std::vector<Box> buttons = DialogButtons(Grab(dialog));
    ASSERT_EQ(2u, buttons.size()) << "OK and Cancel";
    Click(buttons[0].centre());
    ASSERT_TRUE(WaitDialogGone()) << "OK left the dialog open";
  }

  // A resource made by name opens "Edit Resource" at once; its name is
  // typed over there and confirmed by "OK", then by the close box.
  struct Rename {
    const char* created;
    const char* renamed;
    bool closeBox;
  };
  for (const Rename& r : {Rename{"logo", "badge", false}, Rename{"icon", "mark", true}}) {
    SCOPED_TRACE(r.renamed);
    MoveTo(layout_->interface.centre());
    Key("ctrl+shift+r");
    const Box create = WaitForDialog();
    ASSERT_FALSE(create.empty()) << "\"Create Resource\" never showed";
    Type(r.created);
    const std::vector<Box> createButtons = DialogButtons(Grab(create));
    ASSERT_EQ(3u, createButtons.size()) << "OK, Cancel and Load...";
    Click(createButtons[0].centre());
    const Box editor = WaitForOtherDialog(create);
    ASSERT_FALSE(editor.empty()) << "\"Edit Resource\" never showed";
    const Image shown = Grab(editor);
    const std::vector<Box> fields = DialogFields(shown);
    const std::vector<Box> buttons = DialogButtons(shown);
    ASSERT_EQ(1u, fields.size()) << "the name field";
    ASSERT_EQ(2u, buttons.size()) << "OK and Load...";
    Click(fields[0].centre());
    Key("ctrl+a");
    Type(r.renamed);
    WaitSettled(editor);
    Click(r.closeBox ? CloseBoxOf(editor) : buttons[0].centre());
    ASSERT_TRUE(WaitDialogGone()) << "\"Edit Resource\" stayed open";
  }

  const std::string path = PathIn("named.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::string saved = ReadFile(path);
  for (const Creation& c : creations) EXPECT_TRUE(Has(saved, c.saved)) << c.name << " is not saved:\n" << saved;
  EXPECT_TRUE(Has(saved, "<RESOURCE name=\"badge\"")) << "the name typed and confirmed by OK is lost:\n" << saved;
  EXPECT_TRUE(Has(saved, "<RESOURCE name=\"mark\"")) << "the name typed and confirmed by closing is lost:\n"
                                                     << saved;
  EXPECT_FALSE(Has(saved, "<RESOURCE name=\"logo\"")) << saved;
  EXPECT_FALSE(Has(saved, "<RESOURCE name=\"icon\"")) << saved;

  // The rename is one step of Undo: the last one goes back.
  MoveTo(layout_->interface.centre());
  Key("ctrl+z");
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) { return Has(t, "<RESOURCE name=\"icon\""); }));
  EXPECT_FALSE(Has(ReadFile(path), "<RESOURCE name=\"mark\""));
  EXPECT_TRUE(Has(ReadFile(path), "<RESOURCE name=\"badge\""));
}

}  // namespace
