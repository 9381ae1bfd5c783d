// UtList and UtIterator: the doubly linked list under every item list.
#ifndef UTCORE_UTLIST_H
#define UTCORE_UTLIST_H

#include <cstddef>
#include <list>

/// A doubly linked list; iterators stay valid until their element is removed.
template <class T>
class UtList : public std::list<T> {
public:
    using std::list<T>::list;
    UtList() = default;
};

/// An iterator into a UtList.
template <class T>
using UtIterator = typename std::list<T>::iterator;

/// A read-only iterator into a UtList.
template <class T>
using UtConstIterator = typename std::list<T>::const_iterator;

#endif
