// Actions and the XML command language: every change of the project is a
// label, a DO text and an UNDO text applied through the window-tree reader
// with the editor's command hook, recorded in the undo history and offered
// to the plug-ins, which may refuse it.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"
#include "runtime/project.h"

class XML_TAG;

constexpr int32_t EDITOR_SCHEMA_VERSION = 5800;

// The reader's hook: keeps a record and a project-tree item for every
// window whose class has a type handler. user points at the module version
// of the text (or is null). 1 when the window is one of the editor's.
int32_t Editor_xmlCommandHook(WINDOW* window, void* user, int32_t deleting);

// The version attribute of the text's first MODULE element; -1 when there
// is none, it has no version or it cannot be read (the runtime's reader,
// Runtime_ReadModuleVersion, with -1 for a missing version). The hook checks
// each window against it with Runtime_CheckModuleVersion.
inline int32_t Editor_ModuleVersionOf(const string* text) {
  return text ? Runtime_ReadModuleVersion(text->c_str(), text->length, -1) : -1;
}

// True for a PROJECT element unless its version is plainly one that keeps
// backslash escapes (digits only, at least PROJECT_BACKSLASH_VERSION); a
// missing version is the current one. False for any other element. The loader reads the rest of a text
// after such an element with escapes off, so a check that reads the text
// with escapes on cannot stand for the load.
bool Editor_mayReadBackslashesLiterally(XML_TAG* tag);

// Why a reading of a text (subject: "the action text", "the project
// file") that Xml_Parse refused failed, as the last-error text: memory short
// for the reader since failuresBefore (Mem_AllocFailures then) is no damage
// of the text ("Out of memory: the project file could not be read"); any
// other failure is ("The project file is damaged: " and the reader's
// reason). Answers 0.
int32_t Editor_refuseUnreadText(const char* subject, uint64_t failuresBefore);

// Applies a text to the document root with the hook (no version, no UNDO
// output) and the reader's load flags (WXML_LOAD_MAKE for a project read
// into the emptied document). 1 when read to its end.
[[nodiscard]] int32_t Editor_applyText(const string* text, uint32_t loadFlags = 0);
// The same for a text already read whole into the document (emptied).
[[nodiscard]] int32_t Editor_applyDocument(XmlDocument* document, uint32_t loadFlags = 0);

// Undo and Redo of the newest entry: applies its UNDO (or DO) text with the
// hook and offers it to the plug-ins; when at least one accepts, the entry
// moves in the history. 0 when there is nothing to undo or redo or an
// action runs, and 0 with the last-error text, shown in an "Error" box as a
// failed action's is, when the text cannot be copied, is damaged or cannot
// be applied: the history then keeps its position and entries and, for a
// text refused before it is applied, the document is untouched. When every
// plug-in refuses (a connected device's upload was cancelled), the entry's
// other text puts the document back, the entry stays, and the refusal (the
// plug-in's text or "Action Canceled") is shown and answered with 0.
int32_t Editor_undo();
int32_t Editor_redo();
