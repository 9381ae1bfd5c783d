// UtVector: the contiguous array of results (doubles, bytes, item pointers).
#ifndef UTCORE_UTVECTOR_H
#define UTCORE_UTVECTOR_H

#include <vector>

template <class T>
class UtVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    UtVector() = default;
};

#endif
