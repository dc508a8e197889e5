// What a program makes sure of before it opens anything: that it cannot be
// killed by a console write, and that no file it opens can become one of the
// standard descriptors, where console text would land in it.
#pragma once

// Ignores broken pipes, so that a console write into a closed pipe fails like
// any other console write, and opens each closed standard descriptor on the
// null device. False when a closed descriptor could not be filled.
bool guard_standard_streams();
