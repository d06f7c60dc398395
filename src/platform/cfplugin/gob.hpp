#pragma once
// The gob stream encoding that the host's remote calls travel in, written and
// read the way Go's own encoder and decoder do it. Only what the host
// exchanges is supported: bools, signed and unsigned integers, strings,
// slices, maps and structs. Values of other kinds (floats, arrays, ...) can
// still be skipped when they arrive in a field we do not know.
//
// A record becomes encodable and decodable by specialising `StructInfo`:
//
//   template <> struct StructInfo<Space> {
//     static constexpr std::string_view kName = "Space";
//     static constexpr std::string_view kGoName = "plugin_models.Space";
//     static constexpr auto kFields =
//         std::make_tuple(Field("SpaceFields", &Space::SpaceFields));
//   };
//
// Field order is the gob field numbering, so it must match the declaration
// order of the peer's Go struct.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"

namespace cfplugin::gob {

using TypeId = int64_t;

// The predefined type ids both sides know without a definition.
inline constexpr TypeId kBoolId = 1;
inline constexpr TypeId kIntId = 2;
inline constexpr TypeId kUintId = 3;
inline constexpr TypeId kFloatId = 4;
inline constexpr TypeId kBytesId = 5;
inline constexpr TypeId kStringId = 6;
inline constexpr TypeId kComplexId = 7;
inline constexpr TypeId kInterfaceId = 8;
// Ids below this are reserved; every defined type is numbered from here on.
inline constexpr TypeId kFirstUserId = 65;

// Longest message we accept. Core-command output is the largest thing the
// host sends; anything beyond this is a broken or hostile stream.
inline constexpr std::size_t kMaxMessageSize = std::size_t{32} << 20;
// Most type definitions one stream may carry.
inline constexpr std::size_t kMaxTypes = 4096;
// Deepest nesting of values we follow; the host's records nest four deep.
inline constexpr int kMaxDepth = 64;
// Most memory the type definitions of one stream may hold, names and field
// lists together; the host's definitions take a few kilobytes.
inline constexpr std::size_t kMaxTypeBytes = std::size_t{1} << 20;
// Most memory one decoded value may take. Every element is charged at least
// its own size, so a message of empty items cannot cost many times its
// length. A full message of short output lines stays well inside.
inline constexpr std::size_t kMaxValueBytes = std::size_t{128} << 20;

// Scalar encodings, appended to `out`.
void AppendUint(std::string& out, uint64_t value);
void AppendInt(std::string& out, int64_t value);
void AppendString(std::string& out, std::string_view text);
// Appends `body` as one message: its length, then the bytes.
void AppendMessage(std::string& out, std::string_view body);

template <typename S, typename M>
struct FieldDef {
  using type = M;
  std::string_view name;
  M S::*member;
};

template <typename S, typename M>
constexpr FieldDef<S, M> Field(std::string_view name, M S::*member) {
  return {name, member};
}

// The member type of a `FieldDef`, given the type of an expression naming it.
template <typename F>
using FieldType = typename std::remove_cvref_t<F>::type;

// Specialised for every record the codec handles; see the top of this file.
template <typename T>
struct StructInfo;

template <typename T>
concept Record = requires {
  StructInfo<T>::kName;
  StructInfo<T>::kGoName;
  StructInfo<T>::kFields;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename E, typename A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

// The predefined id of `T`, or 0 when `T` needs a definition.
template <typename T>
constexpr TypeId PredefinedId() {
  if constexpr (std::is_same_v<T, bool>) {
    return kBoolId;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return kIntId;
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return kUintId;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return kStringId;
  } else {
    static_assert(IsVector<T>::value || IsMap<T>::value || Record<T>,
                  "type has no gob encoding");
    return 0;
  }
}

// The Go spelling of `T`, which Go uses to name unnamed slice and map types.
template <typename T>
std::string GoTypeText() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return "uint64";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (IsVector<T>::value) {
    return "[]" + GoTypeText<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    return "map[" + GoTypeText<typename T::key_type>() + "]" +
           GoTypeText<typename T::mapped_type>();
  } else {
    return std::string(StructInfo<T>::kGoName);
  }
}

// Writes one direction of a connection. Type ids are numbered and definitions
// sent in Go's order, so the bytes equal those of a Go client that starts
// with the same values.
class Encoder {
 public:
  // Appends to `out` the definitions that `value` needs and this stream has
  // not sent yet, then `value`, each as its own message.
  template <typename T>
  void Encode(const T& value, std::string& out);

 private:
  template <typename T>
  static const void* Key() {
    static const char tag = 0;
    return &tag;
  }
  template <typename T>
  TypeId Number();
  template <typename T>
  TypeId IdOf() const;
  template <typename T>
  void SendType(bool top_level, std::string& out);
  template <typename T>
  static bool IsZero(const T& value);
  template <typename T>
  static void EncodeValue(const T& value, std::string& out);

  std::map<const void*, TypeId> ids_;
  std::set<TypeId> sent_;
  TypeId next_id_ = kFirstUserId;
};

// A type definition received on a stream.
struct WireType {
  enum class Kind { kArray, kSlice, kStruct, kMap, kOpaque };
  struct WireField {
    std::string name;
    TypeId id = 0;
  };
  Kind kind = Kind::kStruct;
  std::string name;
  TypeId elem = 0;                // Arrays, slices and maps.
  TypeId key = 0;                 // Maps.
  int64_t length = 0;             // Arrays.
  std::vector<WireField> fields;  // Structs.
};

// Reads one direction of a connection from `source`, which must outlive it.
// Errors of the stream itself read as Go reports them: "EOF" when it ends
// cleanly before a message, "unexpected EOF" when it ends inside one.
class Decoder {
 public:
  explicit Decoder(base::Reader& source);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads definitions up to the next value and decodes that value into
  // `value`. Fields of a record are matched by name; fields the record lacks
  // are skipped, fields the stream lacks keep their zero value.
  template <typename T>
  base::Result<void> Decode(T& value);
  // Reads definitions up to the next value and discards that value.
  base::Result<void> Skip();

 private:
  base::Result<void> ReadMessage();
  base::Result<void> Fill();
  base::Result<uint8_t> ReadStreamByte();
  // Reads messages until one holds a value; returns its type id with the
  // cursor just after it.
  base::Result<TypeId> NextValue();
  base::Result<void> ReadDefinition(TypeId id);
  base::Result<void> FinishValue() const;

  // Cursor over the current message.
  base::Result<uint64_t> Uint();
  base::Result<int64_t> Int();
  base::Result<std::string_view> Bytes();
  std::size_t Remaining() const { return message_.size() - pos_; }

  const WireType* Find(TypeId id) const;
  base::Result<const WireType*> Lookup(TypeId id, WireType::Kind kind,
                                       std::string_view local) const;
  base::Result<void> SkipValue(TypeId id, int depth);
  base::Result<void> SkipStruct(const WireType& type, int depth);
  base::Result<uint64_t> Count(uint64_t bytes_per_item);
  base::Result<TypeId> StartSingleton();
  // Counts `bytes` against what the value being decoded may take.
  base::Result<void> Charge(std::size_t bytes);

  template <typename T>
  bool Compatible(TypeId id) const;
  template <typename T>
  base::Result<void> DecodeInto(TypeId id, T& value, int depth);
  template <typename T>
  base::Result<void> DecodeStruct(const WireType& type, T& value, int depth);

  base::Reader& source_;
  std::string buffer_;  // Bytes read from `source_` and not consumed yet.
  std::size_t buffer_pos_ = 0;
  std::string message_;
  std::size_t pos_ = 0;
  std::map<TypeId, WireType> types_;
  std::size_t type_bytes_ = 0;   // Held by `types_`, as charged.
  std::size_t value_bytes_ = 0;  // Charged to the value being decoded.
};

// ---------------------------------------------------------------------------
// Encoder templates.

template <typename T>
TypeId Encoder::IdOf() const {
  constexpr TypeId predefined = PredefinedId<T>();
  if constexpr (predefined != 0) {
    return predefined;
  } else {
    return ids_.at(Key<T>());
  }
}

template <typename T>
TypeId Encoder::Number() {
  constexpr TypeId predefined = PredefinedId<T>();
  if constexpr (predefined != 0) {
    return predefined;
  } else {
    if (auto it = ids_.find(Key<T>()); it != ids_.end()) {
      return it->second;
    }
    if constexpr (Record<T>) {
      // A struct takes its id before its fields are numbered.
      TypeId id = next_id_++;
      ids_[Key<T>()] = id;
      std::apply(
          [&](const auto&... field) {
            (Number<FieldType<decltype(field)>>(), ...);
          },
          StructInfo<T>::kFields);
      return id;
    } else if constexpr (IsVector<T>::value) {
      Number<typename T::value_type>();
      TypeId id = next_id_++;
      ids_[Key<T>()] = id;
      return id;
    } else {
      Number<typename T::key_type>();
      Number<typename T::mapped_type>();
      TypeId id = next_id_++;
      ids_[Key<T>()] = id;
      return id;
    }
  }
}

namespace internal {
void AppendCommonType(std::string& out, std::string_view name, TypeId id);
}  // namespace internal

template <typename T>
void Encoder::SendType(bool top_level, std::string& out) {
  if constexpr (PredefinedId<T>() == 0) {
    TypeId id = IdOf<T>();
    if (!sent_.insert(id).second) {
      return;
    }
    std::string body;
    AppendInt(body, -id);
    if constexpr (Record<T>) {
      AppendUint(body, 3);  // wireType.StructT
      AppendUint(body, 1);  // structType.CommonType
      internal::AppendCommonType(body, StructInfo<T>::kName, id);
      constexpr std::size_t count = std::tuple_size_v<
          std::remove_cvref_t<decltype(StructInfo<T>::kFields)>>;
      if constexpr (count > 0) {
        AppendUint(body, 1);  // structType.Field
        AppendUint(body, count);
        std::apply(
            [&](const auto&... field) {
              ((AppendUint(body, 1), AppendString(body, field.name),
                AppendUint(body, 1),
                AppendInt(body, IdOf<FieldType<decltype(field)>>()),
                AppendUint(body, 0)),
               ...);
            },
            StructInfo<T>::kFields);
      }
      AppendUint(body, 0);
    } else if constexpr (IsVector<T>::value) {
      AppendUint(body, 2);  // wireType.SliceT
      AppendUint(body, 1);
      internal::AppendCommonType(body, top_level ? "" : GoTypeText<T>(), id);
      AppendUint(body, 1);
      AppendInt(body, IdOf<typename T::value_type>());
      AppendUint(body, 0);
    } else {
      AppendUint(body, 4);  // wireType.MapT
      AppendUint(body, 1);
      internal::AppendCommonType(body, top_level ? "" : GoTypeText<T>(), id);
      AppendUint(body, 1);
      AppendInt(body, IdOf<typename T::key_type>());
      AppendUint(body, 1);
      AppendInt(body, IdOf<typename T::mapped_type>());
      AppendUint(body, 0);
    }
    AppendUint(body, 0);  // End of wireType.
    AppendMessage(out, body);

    // The parts follow their container, depth first.
    if constexpr (Record<T>) {
      std::apply(
          [&](const auto&... field) {
            (SendType<FieldType<decltype(field)>>(false, out), ...);
          },
          StructInfo<T>::kFields);
    } else if constexpr (IsVector<T>::value) {
      SendType<typename T::value_type>(false, out);
    } else {
      SendType<typename T::key_type>(false, out);
      SendType<typename T::mapped_type>(false, out);
    }
  }
}

template <typename T>
bool Encoder::IsZero(const T& value) {
  if constexpr (Record<T>) {
    return false;  // Nested structs are always sent.
  } else if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_integral_v<T>) {
    return value == 0;
  } else {
    // An empty map stands for Go's nil map, which is left out too.
    return value.empty();
  }
}

template <typename T>
void Encoder::EncodeValue(const T& value, std::string& out) {
  if constexpr (std::is_same_v<T, bool>) {
    AppendUint(out, value ? 1 : 0);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    AppendInt(out, value);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    AppendUint(out, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendString(out, value);
  } else if constexpr (IsVector<T>::value) {
    AppendUint(out, value.size());
    for (const auto& element : value) {
      EncodeValue(element, out);
    }
  } else if constexpr (IsMap<T>::value) {
    AppendUint(out, value.size());
    for (const auto& [key, element] : value) {
      EncodeValue(key, out);
      EncodeValue(element, out);
    }
  } else {
    int64_t previous = -1;
    int64_t index = 0;
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                const auto& member = value.*(field.member);
                if (!IsZero(member)) {
                  AppendUint(out, static_cast<uint64_t>(index - previous));
                  EncodeValue(member, out);
                  previous = index;
                }
                ++index;
              }(),
              ...);
        },
        StructInfo<T>::kFields);
    AppendUint(out, 0);
  }
}

template <typename T>
void Encoder::Encode(const T& value, std::string& out) {
  Number<T>();
  SendType<T>(true, out);
  std::string body;
  AppendInt(body, IdOf<T>());
  if constexpr (!Record<T>) {
    AppendUint(body, 0);  // A lone value is field 0 of an implicit struct.
  }
  EncodeValue(value, body);
  AppendMessage(out, body);
}

// ---------------------------------------------------------------------------
// Decoder templates.

template <typename T>
bool Decoder::Compatible(TypeId id) const {
  constexpr TypeId predefined = PredefinedId<T>();
  if constexpr (predefined != 0) {
    return id == predefined;
  } else {
    const WireType* type = Find(id);
    if (type == nullptr) {
      return false;
    }
    if constexpr (Record<T>) {
      return type->kind == WireType::Kind::kStruct;
    } else if constexpr (IsVector<T>::value) {
      return type->kind == WireType::Kind::kSlice &&
             Compatible<typename T::value_type>(type->elem);
    } else {
      return type->kind == WireType::Kind::kMap &&
             Compatible<typename T::key_type>(type->key) &&
             Compatible<typename T::mapped_type>(type->elem);
    }
  }
}

template <typename T>
base::Result<void> Decoder::DecodeInto(TypeId id, T& value, int depth) {
  if (depth > kMaxDepth) {
    return base::Fail("gob: values nested too deeply");
  }
  if constexpr (std::is_same_v<T, bool>) {
    auto number = Uint();
    if (!number) {
      return base::Fail(number.error());
    }
    value = *number != 0;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    auto number = Int();
    if (!number) {
      return base::Fail(number.error());
    }
    value = *number;
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    auto number = Uint();
    if (!number) {
      return base::Fail(number.error());
    }
    value = *number;
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto bytes = Bytes();
    if (!bytes) {
      return base::Fail(bytes.error());
    }
    if (auto charged = Charge(bytes->size()); !charged) {
      return charged;
    }
    value.assign(bytes->data(), bytes->size());
  } else if constexpr (IsVector<T>::value) {
    auto type = Lookup(id, WireType::Kind::kSlice, GoTypeText<T>());
    if (!type) {
      return base::Fail(type.error());
    }
    auto count = Count(1);
    if (!count) {
      return base::Fail(count.error());
    }
    value.clear();
    // Grows with the elements that actually arrive, never by the count.
    for (uint64_t i = 0; i < *count; ++i) {
      if (auto charged = Charge(sizeof(typename T::value_type)); !charged) {
        return charged;
      }
      typename T::value_type element{};
      if (auto done = DecodeInto((*type)->elem, element, depth + 1); !done) {
        return done;
      }
      value.push_back(std::move(element));
    }
  } else if constexpr (IsMap<T>::value) {
    auto type = Lookup(id, WireType::Kind::kMap, GoTypeText<T>());
    if (!type) {
      return base::Fail(type.error());
    }
    auto count = Count(2);
    if (!count) {
      return base::Fail(count.error());
    }
    value.clear();
    for (uint64_t i = 0; i < *count; ++i) {
      // A tree node holds its entry and about four pointers besides.
      if (auto charged =
              Charge(sizeof(typename T::value_type) + 4 * sizeof(void*));
          !charged) {
        return charged;
      }
      typename T::key_type key{};
      typename T::mapped_type element{};
      if (auto done = DecodeInto((*type)->key, key, depth + 1); !done) {
        return done;
      }
      if (auto done = DecodeInto((*type)->elem, element, depth + 1); !done) {
        return done;
      }
      value.insert_or_assign(std::move(key), std::move(element));
    }
  } else {
    auto type = Lookup(id, WireType::Kind::kStruct, StructInfo<T>::kName);
    if (!type) {
      return base::Fail(type.error());
    }
    return DecodeStruct(**type, value, depth + 1);
  }
  return {};
}

template <typename T>
base::Result<void> Decoder::DecodeStruct(const WireType& type, T& value,
                                         int depth) {
  constexpr auto& fields = StructInfo<T>::kFields;
  // Match the sender's fields with ours by name, checking kinds up front as
  // Go does, so a wrong type fails even when its field is zero and absent.
  std::vector<int> local(type.fields.size(), -1);
  bool any = false;
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    int index = 0;
    base::Error mismatch;
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                using M = FieldType<decltype(field)>;
                if (local[i] < 0 && field.name == type.fields[i].name) {
                  local[i] = index;
                  if (!Compatible<M>(type.fields[i].id)) {
                    mismatch =
                        base::Error("gob: wrong type (" + GoTypeText<M>() +
                                    ") for received field " +
                                    std::string(StructInfo<T>::kName) + "." +
                                    std::string(field.name));
                  }
                }
                ++index;
              }(),
              ...);
        },
        fields);
    if (mismatch) {
      return base::Fail(mismatch);
    }
    any = any || local[i] >= 0;
  }
  if (!type.fields.empty() && !any) {
    return base::Fail(
        "gob: type mismatch: no fields matched compiling decoder for " +
        std::string(StructInfo<T>::kName));
  }

  uint64_t next = 0;  // Lowest field number the next delta may reach.
  for (;;) {
    auto delta = Uint();
    if (!delta) {
      return base::Fail(delta.error());
    }
    if (*delta == 0) {
      return {};
    }
    if (*delta - 1 >= type.fields.size() - next) {
      return base::Fail("gob: field number out of range in " +
                        std::string(StructInfo<T>::kName));
    }
    const std::size_t number = next + *delta - 1;
    next = number + 1;
    const TypeId field_id = type.fields[number].id;
    if (local[number] < 0) {
      if (auto done = SkipValue(field_id, depth); !done) {
        return done;
      }
      continue;
    }
    base::Result<void> done;
    int index = 0;
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                if (index++ == local[number]) {
                  done = DecodeInto(field_id, value.*(field.member), depth);
                }
              }(),
              ...);
        },
        fields);
    if (!done) {
      return done;
    }
  }
}

template <typename T>
base::Result<void> Decoder::Decode(T& value) {
  value_bytes_ = 0;
  auto id = NextValue();
  if (!id) {
    return base::Fail(id.error());
  }
  if (!Compatible<T>(*id)) {
    const WireType* type = Find(*id);
    std::string remote = type != nullptr && !type->name.empty()
                             ? type->name
                             : "id " + std::to_string(*id);
    return base::Fail("gob: remote type " + remote +
                      " does not match local type " + GoTypeText<T>());
  }
  if constexpr (!Record<T>) {
    if (auto start = StartSingleton(); !start) {
      return base::Fail(start.error());
    }
  }
  if (auto done = DecodeInto(*id, value, 0); !done) {
    return done;
  }
  return FinishValue();
}

}  // namespace cfplugin::gob
