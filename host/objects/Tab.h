#pragma once
// The host's growable table of plain values (pointers, numbers). Indexing outside the table
// throws TabOutOfRangeException.

#include <stdexcept>
#include <vector>

namespace Velmix::Host {

class TabOutOfRangeException : public std::out_of_range {
public:
    TabOutOfRangeException() : std::out_of_range("Invalid index passed into a Max SDK Tab::operator[]") {}
};

template <typename T>
class Tab {
public:
    int Count() const { return int(m_items.size()); }
    void SetCount(int n) { m_items.resize(std::size_t(n < 0 ? 0 : n)); }
    void ZeroCount() { m_items.clear(); }
    T& operator[](int i) {
        check(i);
        return m_items[std::size_t(i)];
    }
    const T& operator[](int i) const {
        check(i);
        return m_items[std::size_t(i)];
    }
    /// Appends n items from items; returns the index of the first.
    int Append(int n, const T* items) {
        const int at = Count();
        for (int i = 0; i < n; ++i) {
            m_items.push_back(items[i]);
        }
        return at;
    }
    int AppendOne(const T& item) { return Append(1, &item); }
    /// Removes n items from start; returns the new count.
    int Delete(int start, int n) {
        if (start < 0 || n < 0 || start + n > Count()) {
            throw TabOutOfRangeException();
        }
        m_items.erase(m_items.begin() + start, m_items.begin() + start + n);
        return Count();
    }
    T* Addr(int i) {
        check(i);
        return &m_items[std::size_t(i)];
    }

private:
    void check(int i) const {
        if (i < 0 || i >= Count()) {
            throw TabOutOfRangeException();
        }
    }
    std::vector<T> m_items;
};

class INode;
using INodeTab = Tab<INode*>;

} // namespace Velmix::Host
