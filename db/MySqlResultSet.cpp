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

// Row packet: per column a length prefix and that many bytes.
//   0xFB  NULL, no bytes      0xFC  2-byte length     0xFD  3-byte length
//   0xFE  8-byte length, low 4 bytes used             0xFF  argument error
//   else  the byte is the length
// End marker: 0xFE and at most 8 bytes (warnings and status in the 4.1 form).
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
        if (pos >= length) throw EMySqlException(2027);
        std::uint8_t first = p[pos++];
        std::size_t need = 0;
        switch (first) {
        case 0xFB:
            bind = {pos, 0, true};
            continue;
        case 0xFC: need = 2; break;
        case 0xFD: need = 3; break;
        case 0xFE: need = 8; break;
        case 0xFF: throw EArgumentException("");
        default:
            bind.Length = first;
            break;
        }
        if (need) {
            if (length - pos < need) {
                if (first == 0xFE) throw EArgumentException("");
                throw EMySqlException(2027);
            }
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < std::min<std::size_t>(need, 4); ++i) v |= std::uint32_t(p[pos + i]) << (8 * i);
            pos += need;
            bind.Length = v;
        }
        if (bind.Length > length - pos) throw EMySqlException(2027);
        bind.Offset = pos;
        bind.IsNull = false;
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
