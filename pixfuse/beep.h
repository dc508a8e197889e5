// The platform's error alert, sounded once after each failure message.
#pragma once

// Never waits for the sound and reports nothing.
void error_beep();
