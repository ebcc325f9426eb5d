#include "db/MySqlResultSet.h"

#include <algorithm>
#include <cstring>

TMySqlResultSet::TMySqlResultSet(TMySqlSession* session) : fsession(session) {
    ffields = std::move(session->fields);
    session->fields.clear();
    ffieldCount = static_cast<std::int32_t>(ffields.size());
    FBind.resize(ffields.size());
    session->FResultSet = this;
    session->status = msUseResult;
}

TMySqlResultSet::~TMySqlResultSet() {
    if (fsession && fsession->FResultSet == this) fsession->FResultSet = nullptr;
}

// Row packet: per column a length-encoded integer (ReadLenEncInt: NULL, or the length of the
// value) and that many bytes. End marker: 0xFE and at most 8 bytes (warnings and status in the
// 4.1 form); a longer packet starting with 0xFE is a row whose first value has an 8-byte length.
bool TMySqlResultSet::Fetch() {
    if (feof || !fsession) return false;
    TMySqlNet& net = fsession->net;
    std::size_t length = net.Receive();
    const std::uint8_t* p = net.Buffer();
    if (length > 0 && length <= 8 && p[0] == 0xFE) {
        fsession->ReadEofPacket();
        fsession->status = msReady;
        feof = true;
        return false;
    }
    std::size_t pos = 0;
    for (auto& bind : FBind) {
        const std::int64_t value = ReadLenEncInt(p, length, pos);
        if (value == LenEncNull) {
            bind = {pos, 0, true};
            continue;
        }
        if (static_cast<std::uint64_t>(value) > length - pos) throw EMySqlException(2027);
        bind = {pos, static_cast<std::size_t>(value), false};
        pos += bind.Length;
    }
    ++frowCount;
    ++frowIndex;
    return true;
}

const char* TMySqlResultSet::GetData(int index) const {
    const TBind& b = FBind[static_cast<std::size_t>(index)];
    if (b.IsNull || !fsession) return nullptr;
    return reinterpret_cast<const char*>(fsession->net.Buffer()) + b.Offset;
}

std::string TMySqlResultSet::AsString(int index) const {
    const char* data = GetData(index);
    return data ? std::string(data, GetLength(index)) : std::string();
}

std::size_t TMySqlResultSet::CopyTo(int index, void* dest, std::size_t size) const {
    const char* data = GetData(index);
    if (!data) return 0;
    std::size_t n = std::min(size, GetLength(index));
    std::memcpy(dest, data, n);
    return n;
}
