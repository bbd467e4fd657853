/*
 * Turns a model and its values into two byte strings and back. Encode walks the model twice
 * through Writers: first with no target, only adding up sizes, then into strings sized from that
 * pass. Shape ids and "*" texts are diverted into the extras, and the state gets an empty value in
 * their place. DecodeModelSnapshot reads both strings with bounds-checked Readers into local
 * objects. It assigns the caller's model and values only after every byte of both strings has been
 * used.
 */
#include "model/snapshot.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace kv {

namespace {

constexpr std::string_view kStateMark = "KVS1";
constexpr std::string_view kExtrasMark = "KVX1";

// Writes values as their bytes at a cursor into storage of the right size; without a cursor it
// only counts them (the sizing pass).
class Writer {
public:
    explicit Writer(char* at) : at_(at) {}
    template <class T>
    void Put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // With no target the size still advances, so the sizing pass and the writing pass reach
        // the same offsets.
        if (at_) std::memcpy(at_ + size_, &v, sizeof(T));
        size_ += sizeof(T);
    }
    void PutCount(std::size_t n) { Put(static_cast<std::uint64_t>(n)); }
    void PutText(std::string_view text) {
        PutCount(text.size());
        if (at_ && !text.empty()) std::memcpy(at_ + size_, text.data(), text.size());
        size_ += text.size();
    }
    void PutValue(const ParamValue& v) {
        // The tag is the variant index. A payload follows only for int32, double and SlotText,
        // which GetValue reads back as tags 1, 2 and 3.
        Put(static_cast<std::uint8_t>(v.index()));
        if (const auto* i = std::get_if<std::int32_t>(&v)) Put(*i);
        if (const auto* d = std::get_if<double>(&v)) Put(*d);
        if (const auto* t = std::get_if<SlotText>(&v)) PutText(t->view());
    }
    std::size_t Size() const { return size_; }

private:
    char* at_;
    std::size_t size_ = 0;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool Get(T& v) {
        // pos_ never passes in_.size(), so the subtraction cannot wrap.
        if (in_.size() - pos_ < sizeof(T)) return false;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    // A count of items of at least minBytes each that the rest of the bytes can hold.
    bool GetCount(std::size_t& n, std::size_t minBytes) {
        std::uint64_t v = 0;
        // A count is refused when the remaining bytes cannot hold that many minimal items. For
        // example, with 100 bytes left and 16 bytes per item, at most 6 are accepted. This keeps a
        // bad count from driving a huge resize before the reads fail.
        if (!Get(v) || v > (in_.size() - pos_) / std::max<std::size_t>(minBytes, 1)) return false;
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool GetText(std::string_view& text) {
        std::size_t n = 0;
        if (!GetCount(n, 1)) return false;
        // The view points into the input; GetValue then copies it into a SlotText or shares the
        // previous ring's.
        text = in_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    // `previous`, when given, is the text read last for the same slot: an equal text shares its
    // storage (rings of one model repeat their texts) instead of holding a copy.
    bool GetValue(ParamValue& v, const ParamValue* previous = nullptr) {
        std::uint8_t tag = 0;
        if (!Get(tag)) return false;
        switch (tag) {
        case 0:
            v = std::monostate{};
            return true;
        case 1: {
            std::int32_t i = 0;
            if (!Get(i)) return false;
            v = i;
            return true;
        }
        case 2: {
            double d = 0.0;
            if (!Get(d)) return false;
            v = d;
            return true;
        }
        case 3: {
            std::string_view t;
            if (!GetText(t)) return false;
            // Assigning the equal SlotText shares its block and raises the use count, so repeated
            // long texts are held once.
            const auto* same = previous ? std::get_if<SlotText>(previous) : nullptr;
            if (same && same->view() == t)
                v = *same;
            else
                v = SlotText(t);
            return true;
        }
        default:
            return false;
        }
    }
    bool Mark(std::string_view mark) {
        // substr stops at the end of the input, so input that is too short fails the comparison.
        if (in_.substr(pos_, mark.size()) != mark) return false;
        pos_ += mark.size();
        return true;
    }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

bool IsStar(const ParamValue& v) {
    const auto* t = std::get_if<SlotText>(&v);
    return t && t->view() == "*";
}

} // namespace

namespace {

// The snapshot's parts written to `state`, `stars` and `ids` (the extras after their head), or
// only counted where a writer has no target.
void Encode(const ModelState& model, const std::vector<double>& values, Writer& w, Writer& stars,
            Writer& ids, std::size_t& starCount) {
    w.Put(model.box.left);
    w.Put(model.box.right);
    w.Put(model.box.top);
    w.Put(model.box.bottom);
    w.Put(static_cast<std::uint8_t>(model.present));
    w.Put(model.topoPresent);
    w.PutCount(model.topo.size());
    for (const TPoint& p : model.topo) {
        w.Put(p.x);
        w.Put(p.z);
    }
    w.PutCount(model.nodes.size());
    for (const Tnode& n : model.nodes) {
        w.Put(n.x);
        w.Put(n.z);
        w.Put(n.fixed);
        w.Put(n.status);
        w.Put(n.border);
        w.Put(n.invindex);
    }
    // Reset here because Encode runs once for sizing and once for writing.
    starCount = 0;
    w.PutCount(model.bodies.size());
    std::uint64_t ordinal = 0;
    for (const SPolygon& body : model.bodies) {
        w.PutCount(body.size());
        for (const Polygon& ring : body) {
            w.PutCount(ring.nodes.size());
            for (std::int32_t i : ring.nodes) w.Put(i);
            for (int slot = 0; slot < kParamSlots; ++slot) {
                const ParamValue& v = ring.params[static_cast<std::size_t>(slot)];
                // The shape id goes only into the extras, so two states that differ only in their
                // ids have equal state bytes.
                if (slot == kSlotShapeId) {
                    ids.PutValue(v);
                    w.PutValue(ParamValue{});
                } else if (IsStar(v)) {
                    // Each star record takes 9 bytes: the ring ordinal across all bodies (the
                    // background ring included) and the slot. The records come out in
                    // ring-then-slot order, which the decoder relies on.
                    stars.Put(ordinal);
                    stars.Put(static_cast<std::uint8_t>(slot));
                    ++starCount;
                    w.PutValue(ParamValue{});
                } else {
                    w.PutValue(v);
                }
            }
            ++ordinal;
        }
    }
    w.PutCount(values.size());
    for (double v : values) w.Put(v);
}

} // namespace

ModelSnapshot EncodeModelSnapshot(const ModelState& model, const std::vector<double>& values) {
    // A sizing pass first: a large model's bytes are written once into storage of their size,
    // not copied while they grow.
    std::size_t starCount = 0;
    Writer countState(nullptr), countStars(nullptr), countIds(nullptr);
    Encode(model, values, countState, countStars, countIds, starCount);

    // Extras: the spare numbers, where the "*" texts stood (ring ordinal, slot), then the shape
    // ids in ring order.
    constexpr std::size_t kExtrasHead = 2 * sizeof(double) + sizeof(std::uint64_t);
    ModelSnapshot s;
    s.state.resize(kStateMark.size() + countState.Size());
    s.extras.resize(kExtrasMark.size() + kExtrasHead + countStars.Size() + countIds.Size());
    s.state.replace(0, kStateMark.size(), kStateMark);
    s.extras.replace(0, kExtrasMark.size(), kExtrasMark);
    // The extras are laid out as the mark, the head, the star records, then the shape ids.
    char* const stars = s.extras.data() + kExtrasMark.size() + kExtrasHead;
    Writer w(s.state.data() + kStateMark.size()), st(stars), x(stars + countStars.Size());
    Encode(model, values, w, st, x, starCount);
    Writer e(s.extras.data() + kExtrasMark.size());
    e.Put(model.spare[0]);
    e.Put(model.spare[1]);
    e.PutCount(starCount);
    return s;
}

bool DecodeModelSnapshot(std::string_view state, std::string_view extras, ModelState& model,
                         std::vector<double>& values) {
    ModelState m;
    std::vector<double> vals;
    Reader r(state);
    if (!r.Mark(kStateMark)) return false;
    std::uint8_t present = 0;
    if (!r.Get(m.box.left) || !r.Get(m.box.right) || !r.Get(m.box.top) || !r.Get(m.box.bottom) ||
        !r.Get(present) || !r.Get(m.topoPresent))
        return false;
    m.present = present != 0;
    std::size_t n = 0;
    if (!r.GetCount(n, 16)) return false;
    m.topo.resize(n);
    for (TPoint& p : m.topo)
        if (!r.Get(p.x) || !r.Get(p.z)) return false;
    if (!r.GetCount(n, 29)) return false;
    m.nodes.resize(n);
    for (Tnode& node : m.nodes)
        if (!r.Get(node.x) || !r.Get(node.z) || !r.Get(node.fixed) || !r.Get(node.status) ||
            !r.Get(node.border) || !r.Get(node.invindex))
            return false;

    Reader x(extras);
    // The extras head and star list are read before the bodies, because the star list is needed
    // while the rings are read.
    if (!x.Mark(kExtrasMark) || !x.Get(m.spare[0]) || !x.Get(m.spare[1])) return false;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> stars;
    // 9 bytes is the size of one star record.
    if (!x.GetCount(n, 9)) return false;
    stars.resize(n);
    for (auto& [ring, slot] : stars)
        if (!x.Get(ring) || !x.Get(slot)) return false;
    std::size_t nextStar = 0;

    if (!r.GetCount(n, 8)) return false;
    m.bodies.resize(n);
    std::uint64_t ordinal = 0;
    const ParamSlots* previous = nullptr; // the ring read before
    for (SPolygon& body : m.bodies) {
        // Each ring needs at least an 8-byte node count and one tag byte per slot.
        if (!r.GetCount(n, 8 + kParamSlots)) return false;
        body.resize(n);
        for (Polygon& ring : body) {
            if (!r.GetCount(n, 4)) return false;
            ring.nodes.resize(n);
            for (std::int32_t& i : ring.nodes)
                if (!r.Get(i)) return false;
            for (int slot = 0; slot < kParamSlots; ++slot) {
                ParamValue& v = ring.params[static_cast<std::size_t>(slot)];
                // The same slot of the ring read before is passed in, so repeated texts share
                // storage.
                if (!r.GetValue(v, previous ? &(*previous)[static_cast<std::size_t>(slot)] : nullptr))
                    return false;
                // The state held an empty value here; the real id comes from the extras in ring
                // order.
                if (slot == kSlotShapeId) {
                    if (!x.GetValue(v)) return false;
                } else if (nextStar < stars.size() && stars[nextStar].first == ordinal &&
                           stars[nextStar].second == slot) {
                    v = SlotText("*");
                    ++nextStar;
                }
            }
            ++ordinal;
            previous = &ring.params;
        }
    }
    if (nextStar != stars.size()) return false;
    if (!r.GetCount(n, 8)) return false;
    vals.resize(n);
    for (double& v : vals)
        if (!r.Get(v)) return false;
    // Leftover bytes in either string mean the input is not a snapshot.
    if (!r.AtEnd() || !x.AtEnd()) return false;
    // Reached only on full success, so any refusal leaves the caller's model and values untouched.
    model = std::move(m);
    values = std::move(vals);
    return true;
}

} // namespace kv
