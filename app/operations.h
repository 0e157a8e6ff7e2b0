// The operations the main menu leads to.
#pragma once

void AddEntry();     // E
void ListEntries();  // R
void DeleteEntry();  // D
void ShowCredits();  // A
