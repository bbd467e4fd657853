/*
 * Returns the vector by value, so changing the result leaves the argument untouched.
 */
#include "numerics/matrix.h"

namespace kv {

arofdoubleM CopyDoubles(const arofdoubleM& vector) {
    return vector;
}

} // namespace kv
