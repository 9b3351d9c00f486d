#pragma once
// The order in which the frame's draw items are batched: opaque before transparent, plain meshes
// before skinned ones, then by mesh, material and submesh, so that items of one batch lie side by
// side; items of equal keys keep the order they were gathered in.
//
// A frame holds hundreds of items but few keys (meshes x materials x submeshes), and the keys
// change rarely (a member repainted, a new mesh in view). So the keys are kept from frame to
// frame in batch order and the items are laid out per key in one pass (a counting sort): only a
// key not seen before is sorted into the table. The result is exactly that of sorting every item
// by (key, gathering order).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::render {

class Mesh;
class Material;

struct BatchKey {
  bool transparent = false;
  bool skinned = false;
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;  // null: missing
  uint32_t submesh = 0;

  bool operator==(const BatchKey&) const = default;
  // The batch order (pointers compared by address, which only groups them).
  static bool Before(const BatchKey& a, const BatchKey& b);
};

class BatchOrder {
 public:
  BatchOrder();
  // `order` gets the indices of `keys` (one per item, in gathering order) in batch order.
  // Allocates only when the table of keys or the lists grow.
  void Sort(const std::vector<BatchKey>& keys, std::vector<uint32_t>& order);

  size_t Keys() const { return keys_.size(); }   // kept keys, some maybe unused this frame
  uint64_t Resorts() const { return resorts_; }  // frames that met a new key

 private:
  uint32_t Find(const BatchKey& k) const;  // index in keys_, or kNone
  void Insert(uint32_t index);             // into the hash table
  void Rehash();
  void Resort();  // puts keys_ in batch order (dropping unused ones) and remaps item_key_

  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr size_t kRoom = 256;
  std::vector<BatchKey> keys_;      // in batch order, then this frame's new keys
  std::vector<BatchKey> sorted_;    // keys_ being put in order
  std::vector<uint32_t> slots_;     // open addressing over keys_: index + 1, 0 empty
  std::vector<uint32_t> counts_;    // items per key; then each key's first place
  std::vector<uint32_t> item_key_;  // each item's key
  std::vector<uint32_t> scratch_;   // for resorting the keys
  uint64_t resorts_ = 0;
};

}  // namespace engine::render
