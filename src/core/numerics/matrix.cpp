#include "numerics/matrix.h"

#include <algorithm>

namespace kv {

void FillDoubles(arofdoubleM& vector, double value) {
    std::fill(vector.begin(), vector.end(), value);
}

void FillMatrix(ararofdoubleM& matrix, double value) {
    for (arofdoubleM& row : matrix) FillDoubles(row, value);
}

arofdoubleM CopyDoubles(const arofdoubleM& vector) {
    return vector;
}

} // namespace kv
