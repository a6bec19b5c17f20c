#pragma once

// Hands the office-document viewer the PDF reader's widget for its converted documents.
namespace TOfficePdfReader {
void Install();
}
