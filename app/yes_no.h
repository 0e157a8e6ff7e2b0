// The registry's yes/no questions: keys are read until Y, N (either case) or Enter, which
// takes the question's default; every other key is dropped without echo.
#pragma once

// Echoes the answer, Y or N, with a line end, and gives it back (true for Y).
bool AskYesNo(bool enterMeansYes);
