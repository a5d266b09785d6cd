#pragma once
// Ctrl+C in a message box copies its caption and text, as Windows message boxes do, so that a
// user can paste an error into a report.

class QMessageBox;

void MakeCopyable(QMessageBox& box);
