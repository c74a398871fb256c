// The contact form's handlers: leaving a field, Add / Update, Clear and Delete.
#pragma once

void OnContactFieldLostFocus(int controlId);
void OnAddUpdateButton(int controlId);
void OnClearButton(int controlId);
void OnDeleteButton(int controlId);
