// The action page: its controls, the recipients of the slot shown, and its Submit button.
#pragma once

void BuildActionPage();
void OnSubmitButton(int controlId);
