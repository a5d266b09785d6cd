#pragma once
// What the text classes share: TextFormat objects wrapping a core::TextFormat, and the
// measurement of text for getTextExtent, textWidth and autoSize.

#include "engine/core/EditText.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

// A new TextFormat object holding `format` (unset fields read as null).
Object* NewTextFormatObject(Runtime& rt, const TextFormat& format);
// The format a TextFormat object holds; null for any other value.
const TextFormat* TextFormatOf(const Value& value);

void InstallTextSnapshot(Runtime& rt);                  // BuiltinsTextSnapshot.cpp
void InstallStyleSheet(Runtime& rt, Object* textField); // BuiltinsStyleSheet.cpp

} // namespace core::avm1
