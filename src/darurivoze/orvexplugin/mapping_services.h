// The editor's object services that belong to the mapping.
#pragma once

struct EditorObjectServices;

// Fills the editor's object services that belong to the mapping (target
// pickers, shown records, setters, free-range search).
void Mapping_fillEditorServices(EditorObjectServices* services);
