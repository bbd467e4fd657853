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

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    template <class T>
    void Put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void PutCount(std::size_t n) { Put(static_cast<std::uint64_t>(n)); }
    void PutText(std::string_view text) {
        PutCount(text.size());
        out_.append(text);
    }
    void PutValue(const ParamValue& v) {
        Put(static_cast<std::uint8_t>(v.index()));
        if (const auto* i = std::get_if<std::int32_t>(&v)) Put(*i);
        if (const auto* d = std::get_if<double>(&v)) Put(*d);
        if (const auto* t = std::get_if<SlotText>(&v)) PutText(t->view());
    }

private:
    std::string& out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool Get(T& v) {
        if (in_.size() - pos_ < sizeof(T)) return false;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    // A count of items of at least minBytes each that the rest of the bytes can hold.
    bool GetCount(std::size_t& n, std::size_t minBytes) {
        std::uint64_t v = 0;
        if (!Get(v) || v > (in_.size() - pos_) / std::max<std::size_t>(minBytes, 1)) return false;
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool GetText(std::string_view& text) {
        std::size_t n = 0;
        if (!GetCount(n, 1)) return false;
        text = in_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool GetValue(ParamValue& v) {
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
            v = SlotText(t);
            return true;
        }
        default:
            return false;
        }
    }
    bool Mark(std::string_view mark) {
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

ModelSnapshot EncodeModelSnapshot(const ModelState& model, const std::vector<double>& values) {
    ModelSnapshot s;
    std::size_t rings = 0;
    std::size_t ringNodes = 0;
    for (const SPolygon& body : model.bodies) {
        rings += body.size();
        for (const Polygon& ring : body) ringNodes += ring.nodes.size();
    }
    // Room for the usual case (short texts), so that a large model is not copied while it grows.
    s.state.reserve(64 + model.topo.size() * 16 + model.nodes.size() * 29 + model.bodies.size() * 8 +
                    rings * (8 + kParamSlots * 8) + ringNodes * 4 + values.size() * 8);
    s.extras.reserve(64 + rings * 5);

    Writer w(s.state);
    s.state.append(kStateMark);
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

    // Extras: the spare numbers, where the "*" texts stood (ring ordinal, slot), then the shape
    // ids in ring order.
    std::string ids;
    Writer x(ids);
    std::string stars;
    Writer st(stars);
    std::size_t starCount = 0;
    w.PutCount(model.bodies.size());
    std::uint64_t ordinal = 0;
    for (const SPolygon& body : model.bodies) {
        w.PutCount(body.size());
        for (const Polygon& ring : body) {
            w.PutCount(ring.nodes.size());
            for (std::int32_t i : ring.nodes) w.Put(i);
            for (int slot = 0; slot < kParamSlots; ++slot) {
                const ParamValue& v = ring.params[static_cast<std::size_t>(slot)];
                if (slot == kSlotShapeId) {
                    x.PutValue(v);
                    w.PutValue(ParamValue{});
                } else if (IsStar(v)) {
                    st.Put(ordinal);
                    st.Put(static_cast<std::uint8_t>(slot));
                    ++starCount;
                    w.PutValue(ParamValue{});
                } else {
                    w.PutValue(v);
                }
            }
            ++ordinal;
        }
    }
    Writer e(s.extras);
    s.extras.append(kExtrasMark);
    e.Put(model.spare[0]);
    e.Put(model.spare[1]);
    e.PutCount(starCount);
    s.extras += stars;
    s.extras += ids;
    w.PutCount(values.size());
    for (double v : values) w.Put(v);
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
    if (!x.Mark(kExtrasMark) || !x.Get(m.spare[0]) || !x.Get(m.spare[1])) return false;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> stars;
    if (!x.GetCount(n, 9)) return false;
    stars.resize(n);
    for (auto& [ring, slot] : stars)
        if (!x.Get(ring) || !x.Get(slot)) return false;
    std::size_t nextStar = 0;

    if (!r.GetCount(n, 8)) return false;
    m.bodies.resize(n);
    std::uint64_t ordinal = 0;
    for (SPolygon& body : m.bodies) {
        if (!r.GetCount(n, 8 + kParamSlots)) return false;
        body.resize(n);
        for (Polygon& ring : body) {
            if (!r.GetCount(n, 4)) return false;
            ring.nodes.resize(n);
            for (std::int32_t& i : ring.nodes)
                if (!r.Get(i)) return false;
            for (int slot = 0; slot < kParamSlots; ++slot) {
                ParamValue& v = ring.params[static_cast<std::size_t>(slot)];
                if (!r.GetValue(v)) return false;
                if (slot == kSlotShapeId) {
                    if (!x.GetValue(v)) return false;
                } else if (nextStar < stars.size() && stars[nextStar].first == ordinal &&
                           stars[nextStar].second == slot) {
                    v = SlotText("*");
                    ++nextStar;
                }
            }
            ++ordinal;
        }
    }
    if (nextStar != stars.size()) return false;
    if (!r.GetCount(n, 8)) return false;
    vals.resize(n);
    for (double& v : vals)
        if (!r.Get(v)) return false;
    if (!r.AtEnd() || !x.AtEnd()) return false;
    model = std::move(m);
    values = std::move(vals);
    return true;
}

} // namespace kv
