#pragma once
// The last few pictures made from exact pixels (a blur of a backdrop, a shadow of a shape),
// each kept with what it was made from: a key of its parameters and the source bytes, compared
// whole. A picture asked for again from the same key and bytes is found instead of made again.
// The most recently used stay; the oldest goes when a new one is kept. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "CoreGraphics/CGImage.h"

namespace kvn {

template <class Key, size_t Count>
class KeptPictures {
public:
    CGImageRef find(const Key& key, const std::vector<uint8_t>& source)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->key == key && it->source == source) {
                std::rotate(m_kept.begin(), it, it + 1);
                return m_kept.front().picture;
            }
        }
        return nullptr;
    }

    // Keeps `picture` made from `source`; gives back the memory of the source of one no longer
    // kept (empty when none went), to be filled again.
    std::vector<uint8_t> keep(const Key& key, std::vector<uint8_t> source, CGImageRef picture)
    {
        std::vector<uint8_t> freed;
        if (m_kept.size() == Count) {
            freed = std::move(m_kept.back().source);
            m_kept.pop_back();
        }
        m_kept.insert(m_kept.begin(), Kept{key, std::move(source), std::move(picture)});
        return freed;
    }

    void clear() { m_kept.clear(); }

private:
    struct Kept {
        Key key;
        std::vector<uint8_t> source;
        CGImageRef picture;
    };
    std::vector<Kept> m_kept;
};

} // namespace kvn
