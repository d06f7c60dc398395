/*
 * Writes and reads Go's gob stream format. The Append functions build encoded values and
 * length-prefixed messages; Decoder takes the same form apart. Its input passes from the Reader
 * through buffer_ into message_, one whole message at a time, and Uint, Int and Bytes then consume
 * that message by moving pos_. NextValue stores type definitions until a value arrives; that value
 * must be read or skipped in full before FinishValue accepts the message. Limits on message size,
 * type storage, nesting and value memory bound the work a peer can cause.
 */
#include "platform/cfplugin/gob.hpp"

#include <algorithm>
#include <functional>
#include <limits>

namespace cfplugin::gob {

namespace {

// Read size for the stream; a message longer than this arrives in pieces.
constexpr std::size_t kReadChunk = 64 * 1024;

constexpr const char* kUnexpectedEof = "unexpected EOF";
// Doubles as a signal: insideMessage recognises the end of the stream by this exact text, so
// changing it on one side only would break that test.
constexpr const char* kEof = "EOF";

// The end of the stream inside a message is never a clean end.
base::Error insideMessage(const base::Error& error) {
  return error.message() == kEof ? base::Error(kUnexpectedEof) : error;
}

// wireType field numbers.
enum WireVariant : int {
  // Counted from zero, as ReadDefinitionStruct reports fields to its callback.
  kArrayT = 0,
  kSliceT = 1,
  kStructT = 2,
  kMapT = 3,
  kGobEncoderT = 4,
  kBinaryMarshalerT = 5,
  kTextMarshalerT = 6,
};

}  // namespace

// Values below 128 take one byte. Larger ones take a byte with the negated length, then the value
// with its highest byte first and no leading zeros: 256 becomes FE 01 00.
void AppendUint(std::string& out, uint64_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
    return;
  }
  unsigned char bytes[8];
  int count = 0;
  for (uint64_t rest = value; rest != 0; rest >>= 8) {
    bytes[count++] = static_cast<unsigned char>(rest & 0xff);
  }
  // The negated count as a byte: FF announces one byte and F8 eight, so it cannot be mistaken for
  // a small value below 80.
  out.push_back(static_cast<char>(256 - count));
  for (int i = count - 1; i >= 0; --i) {
    out.push_back(static_cast<char>(bytes[i]));
  }
}

void AppendInt(std::string& out, int64_t value) {
  // The sign moves to the lowest bit and negative values are complemented, which keeps small
  // magnitudes short: 3 becomes 6 and -3 becomes 5. The lowest int64 becomes all ones without
  // overflow.
  uint64_t bits = value < 0 ? (~static_cast<uint64_t>(value) << 1) | 1
                            : static_cast<uint64_t>(value) << 1;
  AppendUint(out, bits);
}

void AppendString(std::string& out, std::string_view text) {
  AppendUint(out, text.size());
  out.append(text);
}

// The length goes first, so the body must be complete, with its type id and value, before this is
// called.
void AppendMessage(std::string& out, std::string_view body) {
  AppendUint(out, body.size());
  out.append(body);
}

namespace internal {

// Fields are written as steps from the previous field number, starting at -1. A named type gives
// 1, name, 1, id; an empty name is left out as gob does with zero values, and the step becomes 2.
// The final zero ends the struct.
void AppendCommonType(std::string& out, std::string_view name, TypeId id) {
  if (!name.empty()) {
    AppendUint(out, 1);
    AppendString(out, name);
    AppendUint(out, 1);
  } else {
    AppendUint(out, 2);  // No name: straight to the Id field.
  }
  AppendInt(out, id);
  AppendUint(out, 0);
}

}  // namespace internal

Decoder::Decoder(base::Reader& source) : source_(source) {}

// Call it only when the buffered bytes are used up, since it overwrites them.
base::Result<void> Decoder::Fill() {
  // One fixed-size read buffer, whatever the peer announces.
  buffer_.resize(kReadChunk);
  buffer_pos_ = 0;
  auto count = source_.Read(buffer_.data(), buffer_.size());
  if (!count) {
    // An empty buffer matches the position 0 set above, so a later read tries the source again
    // instead of returning stale bytes.
    buffer_.clear();
    return base::Fail(count.error());
  }
  // Read may deliver less than a full chunk; the buffer's size then marks where the real data
  // ends.
  buffer_.resize(*count);
  if (*count == 0) {
    return base::Fail(kEof);
  }
  return {};
}

base::Result<uint8_t> Decoder::ReadStreamByte() {
  if (buffer_pos_ == buffer_.size()) {
    if (auto filled = Fill(); !filled) {
      return base::Fail(filled.error());
    }
  }
  return static_cast<uint8_t>(buffer_[buffer_pos_++]);
}

// Collects one whole message and starts reading it from the beginning. Views handed out by Bytes
// point into the old message and must not be used after this call.
base::Result<void> Decoder::ReadMessage() {
  message_.clear();
  pos_ = 0;
  auto first = ReadStreamByte();
  if (!first) {
    return base::Fail(first.error());  // "EOF" here is a clean end.
  }
  uint64_t length = *first;
  if (*first >= 0x80) {
    // The prefix uses the form AppendUint writes: FE gives a count of 2, and the bytes 01 00 then
    // make a length of 256.
    const int count = 256 - *first;
    if (count > 8) {
      return base::Fail("gob: invalid message length prefix");
    }
    length = 0;
    for (int i = 0; i < count; ++i) {
      auto byte = ReadStreamByte();
      if (!byte) {
        return base::Fail(insideMessage(byte.error()));
      }
      length = (length << 8) | *byte;
    }
  }
  if (length == 0) {
    return base::Fail("gob: empty message");
  }
  // Checked before the body is gathered, so an absurd length fails at once.
  if (length > kMaxMessageSize) {
    return base::Fail("gob: message of " + std::to_string(length) +
                      " bytes exceeds the limit of " +
                      std::to_string(kMaxMessageSize));
  }
  while (message_.size() < length) {
    if (buffer_pos_ == buffer_.size()) {
      if (auto filled = Fill(); !filled) {
        return base::Fail(insideMessage(filled.error()));
      }
    }
    // Takes what the message still needs and no more. If 100 bytes are buffered and 30 are
    // missing, the other 70 stay for the next message.
    const std::size_t take = std::min<std::size_t>(
        buffer_.size() - buffer_pos_,
        static_cast<std::size_t>(length) - message_.size());
    message_.append(buffer_, buffer_pos_, take);
    buffer_pos_ += take;
  }
  return {};
}

// Reads the form AppendUint writes, but from the current message, so running out of bytes means
// the message was cut or malformed.
base::Result<uint64_t> Decoder::Uint() {
  if (pos_ >= message_.size()) {
    return base::Fail(kUnexpectedEof);
  }
  const auto first = static_cast<uint8_t>(message_[pos_++]);
  if (first < 0x80) {
    return uint64_t{first};
  }
  const std::size_t count = 256 - first;
  if (count > 8) {
    return base::Fail("gob: encoded unsigned integer out of range");
  }
  // Checked once for the whole number, so the loop below cannot run past the message.
  if (Remaining() < count) {
    return base::Fail(kUnexpectedEof);
  }
  uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = (value << 8) | static_cast<uint8_t>(message_[pos_++]);
  }
  return value;
}

base::Result<int64_t> Decoder::Int() {
  auto bits = Uint();
  if (!bits) {
    return base::Fail(bits.error());
  }
  // Undoes AppendInt: 5 has its low bit set and a half of 2, whose complement is -3.
  const uint64_t half = *bits >> 1;
  return (*bits & 1) != 0 ? static_cast<int64_t>(~half)
                          : static_cast<int64_t>(half);
}

// Returns a view into message_, not a copy; callers that keep the text past the next message have
// to copy it, as ReadDefinition does with names.
base::Result<std::string_view> Decoder::Bytes() {
  auto length = Uint();
  if (!length) {
    return base::Fail(length.error());
  }
  if (*length > Remaining()) {
    return base::Fail("gob: length exceeds input size");
  }
  std::string_view bytes(message_.data() + pos_,
                         static_cast<std::size_t>(*length));
  pos_ += bytes.size();
  return bytes;
}

base::Result<uint64_t> Decoder::Count(uint64_t bytes_per_item) {
  auto count = Uint();
  if (!count) {
    return base::Fail(count.error());
  }
  // Every item takes at least one byte per part, so a larger count cannot be
  // honest.
  if (*count > Remaining() / bytes_per_item) {
    return base::Fail("gob: length exceeds input size");
  }
  return *count;
}

base::Result<void> Decoder::Charge(std::size_t bytes) {
  // Subtracting from the limit keeps a huge request from wrapping a sum round to a small number.
  if (bytes > kMaxValueBytes - value_bytes_) {
    return base::Fail("gob: decoded value would take more than " +
                      std::to_string(kMaxValueBytes) + " bytes");
  }
  value_bytes_ += bytes;
  return {};
}

// Gives null for built-in types too, because ReadDefinition does not store ids below kFirstUserId.
const WireType* Decoder::Find(TypeId id) const {
  auto it = types_.find(id);
  return it == types_.end() ? nullptr : &it->second;
}

base::Result<const WireType*> Decoder::Lookup(TypeId id, WireType::Kind kind,
                                              std::string_view local) const {
  const WireType* type = Find(id);
  if (type == nullptr) {
    return base::Fail("gob: unknown type id " + std::to_string(id));
  }
  // Only the kind has to agree; the names serve the error message.
  if (type->kind != kind) {
    return base::Fail("gob: remote type " + type->name +
                      " does not match local type " + std::string(local));
  }
  return type;
}

// Leftover bytes mean the value was read with a different shape than the sender wrote.
base::Result<void> Decoder::FinishValue() const {
  if (pos_ != message_.size()) {
    return base::Fail("gob: extra data after value");
  }
  return {};
}

namespace {

// Walks the (delta, value) pairs of one struct of a type definition, calling
// `on_field` with each field number; the callback reads the value.
base::Result<void> ReadDefinitionStruct(
    const std::function<base::Result<uint64_t>()>& next_uint, int field_count,
    const std::function<base::Result<void>(int)>& on_field) {
  // Starting at -1 lets a first step of 1 reach field 0. The callback must consume the whole
  // field, or the next step would be read from the middle of a value.
  int current = -1;
  for (;;) {
    auto delta = next_uint();
    if (!delta) {
      return base::Fail(delta.error());
    }
    if (*delta == 0) {
      return {};
    }
    // With two fields, the first step may be 1 or 2; after field 1 nothing is left, so only the
    // closing zero passes. Field numbers rise strictly, so no field comes twice.
    if (*delta > static_cast<uint64_t>(field_count - 1 - current)) {
      return base::Fail("gob: malformed type definition");
    }
    current += static_cast<int>(*delta);
    if (auto done = on_field(current); !done) {
      return done;
    }
  }
}

}  // namespace

base::Result<void> Decoder::ReadDefinition(TypeId id) {
  if (id < kFirstUserId) {
    return base::Fail("gob: definition of reserved type id " +
                      std::to_string(id));
  }
  // Replacing a type would change how later values with this id are read.
  if (types_.count(id) != 0) {
    return base::Fail("gob: type id " + std::to_string(id) + " defined twice");
  }
  if (types_.size() >= kMaxTypes) {
    return base::Fail("gob: too many type definitions");
  }

  // The callbacks below fill this local copy, and it enters types_ only after all the checks, so a
  // failed definition leaves no half-built type.
  WireType type;
  const auto next_uint = [this] { return Uint(); };
  const auto read_id = [this](TypeId& out) -> base::Result<void> {
    auto value = Int();
    if (!value) {
      return base::Fail(value.error());
    }
    out = *value;
    return {};
  };
  // The name and id that open every kind of definition, themselves sent as a nested struct.
  const auto read_common = [&]() -> base::Result<void> {
    return ReadDefinitionStruct(
        next_uint, 2, [&](int field) -> base::Result<void> {
          if (field == 0) {
            auto name = Bytes();
            if (!name) {
              return base::Fail(name.error());
            }
            type.name.assign(name->data(), name->size());
            return {};
          }
          TypeId ignored = 0;  // The id being defined, repeated.
          return read_id(ignored);
        });
  };
  const auto read_field_list = [&]() -> base::Result<void> {
    auto count = Count(1);
    if (!count) {
      return base::Fail(count.error());
    }
    for (uint64_t i = 0; i < *count; ++i) {
      // Made anew for each entry, because a field left off the wire must keep its default and not
      // the previous entry's value.
      WireType::WireField field;
      auto done = ReadDefinitionStruct(
          next_uint, 2, [&](int number) -> base::Result<void> {
            if (number == 0) {
              auto name = Bytes();
              if (!name) {
                return base::Fail(name.error());
              }
              field.name.assign(name->data(), name->size());
              return {};
            }
            return read_id(field.id);
          });
      if (!done) {
        return done;
      }
      type.fields.push_back(std::move(field));
    }
    return {};
  };

  // Counts the variants seen. Two of them would mix their contents in one WireType, and none would
  // leave the kind unset, so exactly one is required.
  int present = 0;
  auto done = ReadDefinitionStruct(
      next_uint, 7, [&](int variant) -> base::Result<void> {
        ++present;
        switch (variant) {
          case kArrayT:
            type.kind = WireType::Kind::kArray;
            return ReadDefinitionStruct(
                next_uint, 3, [&](int field) -> base::Result<void> {
                  if (field == 0) {
                    return read_common();
                  }
                  // The array length is a signed integer on the wire just like a type id, so the
                  // same reader serves both.
                  return read_id(field == 1 ? type.elem : type.length);
                });
          case kSliceT:
            type.kind = WireType::Kind::kSlice;
            return ReadDefinitionStruct(
                next_uint, 2, [&](int field) -> base::Result<void> {
                  return field == 0 ? read_common() : read_id(type.elem);
                });
          case kStructT:
            type.kind = WireType::Kind::kStruct;
            return ReadDefinitionStruct(
                next_uint, 2, [&](int field) -> base::Result<void> {
                  return field == 0 ? read_common() : read_field_list();
                });
          case kMapT:
            type.kind = WireType::Kind::kMap;
            return ReadDefinitionStruct(
                next_uint, 3, [&](int field) -> base::Result<void> {
                  if (field == 0) {
                    return read_common();
                  }
                  return read_id(field == 1 ? type.key : type.elem);
                });
          case kGobEncoderT:
          case kBinaryMarshalerT:
          case kTextMarshalerT:
          default:
            // Values of these types travel as one counted byte string, which is why SkipValue can
            // pass over them without knowing their contents.
            type.kind = WireType::Kind::kOpaque;
            return ReadDefinitionStruct(
                next_uint, 1,
                [&](int) -> base::Result<void> { return read_common(); });
        }
      });
  if (!done) {
    return done;
  }
  if (present != 1) {
    return base::Fail("gob: malformed type definition");
  }
  if (pos_ != message_.size()) {
    return base::Fail("gob: extra data after type definition");
  }
  // What the definition holds, not what it took on the wire: an empty field
  // is one byte there and a whole entry here.
  std::size_t cost = sizeof(WireType) + type.name.size() + 4 * sizeof(void*);
  for (const WireType::WireField& field : type.fields) {
    cost += sizeof(WireType::WireField) + field.name.size();
  }
  // The total covers all types of this decoder, so many small definitions reach the limit just as
  // one large one does.
  if (cost > kMaxTypeBytes - type_bytes_) {
    return base::Fail("gob: type definitions exceed " +
                      std::to_string(kMaxTypeBytes) + " bytes");
  }
  type_bytes_ += cost;
  types_.emplace(id, std::move(type));
  return {};
}

// Returns with pos_ just behind the type id, ready for the value. A message starting with -65
// defines type 65 and the loop goes on; one starting with 65 holds a value of that type and ends
// it.
base::Result<TypeId> Decoder::NextValue() {
  for (;;) {
    if (auto read = ReadMessage(); !read) {
      // The error passes unchanged, so a caller can tell an end between messages from one inside a
      // message by its text.
      return base::Fail(read.error());
    }
    auto id = Int();
    if (!id) {
      return base::Fail(id.error());
    }
    if (*id > 0) {
      return *id;
    }
    // The lowest int64 has no positive counterpart, so negating it in the call below would
    // overflow.
    if (*id == 0 || *id == std::numeric_limits<int64_t>::min()) {
      return base::Fail("gob: invalid type id " + std::to_string(*id));
    }
    if (auto defined = ReadDefinition(-*id); !defined) {
      return base::Fail(defined.error());
    }
  }
}

// A top-level value that is not a struct has a zero byte in front of it: in 03 02 00 01 it is the
// third byte. Skip looks only at whether this succeeds.
base::Result<TypeId> Decoder::StartSingleton() {
  auto zero = Uint();
  if (!zero) {
    return base::Fail(zero.error());
  }
  if (*zero != 0) {
    return base::Fail("gob: corrupted data: non-zero delta for singleton");
  }
  return TypeId{0};
}

base::Result<void> Decoder::SkipStruct(const WireType& type, int depth) {
  // The lowest field number that may still come.
  uint64_t next = 0;
  for (;;) {
    auto delta = Uint();
    if (!delta) {
      return base::Fail(delta.error());
    }
    if (*delta == 0) {
      return {};
    }
    // The zero step is gone by now, so subtracting 1 cannot wrap. With three fields and next at 1,
    // a step of 2 gives field 2 and moves next to 3, after which only the closing zero is
    // accepted.
    if (*delta - 1 >= type.fields.size() - next) {
      return base::Fail("gob: field number out of range in " + type.name);
    }
    const std::size_t number = next + *delta - 1;
    next = number + 1;
    if (auto done = SkipValue(type.fields[number].id, depth + 1); !done) {
      return done;
    }
  }
}

base::Result<void> Decoder::SkipValue(TypeId id, int depth) {
  // Types can refer to themselves, so the data and not the type decides how deep the recursion
  // goes; the limit protects the stack.
  if (depth > kMaxDepth) {
    return base::Fail("gob: values nested too deeply");
  }
  switch (id) {
    case kBoolId:
    case kIntId:
    case kUintId:
    case kFloatId: {
      // All four are sent as one unsigned number, with signs and float bits packed into it, so
      // skipping needs no conversion.
      auto number = Uint();
      return number ? base::Result<void>() : base::Fail(number.error());
    }
    case kComplexId: {
      // A complex number is sent as two floats, the real and the imaginary part.
      for (int part = 0; part < 2; ++part) {
        if (auto number = Uint(); !number) {
          return base::Fail(number.error());
        }
      }
      return {};
    }
    case kBytesId:
    case kStringId: {
      auto bytes = Bytes();
      return bytes ? base::Result<void>() : base::Fail(bytes.error());
    }
    case kInterfaceId:
      return base::Fail("gob: interface values are not supported");
    default:
      break;
  }
  // Only ids from the peer's own definitions get this far with a chance of being found.
  const WireType* type = Find(id);
  if (type == nullptr) {
    return base::Fail("gob: unknown type id " + std::to_string(id));
  }
  switch (type->kind) {
    case WireType::Kind::kArray:
    case WireType::Kind::kSlice: {
      // Arrays send their element count with the value just as slices do, so one path handles
      // both.
      auto count = Count(1);
      if (!count) {
        return base::Fail(count.error());
      }
      for (uint64_t i = 0; i < *count; ++i) {
        if (auto done = SkipValue(type->elem, depth + 1); !done) {
          return done;
        }
      }
      return {};
    }
    case WireType::Kind::kMap: {
      // Each entry is a key followed by its element, hence at least two bytes.
      auto count = Count(2);
      if (!count) {
        return base::Fail(count.error());
      }
      for (uint64_t i = 0; i < *count; ++i) {
        if (auto done = SkipValue(type->key, depth + 1); !done) {
          return done;
        }
        if (auto done = SkipValue(type->elem, depth + 1); !done) {
          return done;
        }
      }
      return {};
    }
    case WireType::Kind::kStruct:
      // A nested struct starts directly with its first field step, without a type id or a leading
      // zero.
      return SkipStruct(*type, depth);
    case WireType::Kind::kOpaque: {
      auto bytes = Bytes();
      return bytes ? base::Result<void>() : base::Fail(bytes.error());
    }
  }
  return {};
}

// Passes over the next value and stores any type definitions sent ahead of it, so later values of
// those types can still be read.
base::Result<void> Decoder::Skip() {
  auto id = NextValue();
  if (!id) {
    return base::Fail(id.error());
  }
  const WireType* type = Find(*id);
  // Only a top-level struct comes without the leading zero; built-in types, which Find does not
  // know, take the other branch.
  if (type != nullptr && type->kind == WireType::Kind::kStruct) {
    if (auto done = SkipStruct(*type, 0); !done) {
      return done;
    }
  } else {
    if (auto start = StartSingleton(); !start) {
      return base::Fail(start.error());
    }
    if (auto done = SkipValue(*id, 0); !done) {
      return done;
    }
  }
  return FinishValue();
}

}  // namespace cfplugin::gob
