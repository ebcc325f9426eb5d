#pragma once
// A result set streamed row by row from its session: only the current row packet is held, and
// each value is an offset and a length into it.
#include "db/MySqlSession.h"

#include <cstdint>
#include <string>
#include <vector>

class TMySqlResultSet {
public:
    // Takes over the session's column descriptions and becomes its pending result.
    explicit TMySqlResultSet(TMySqlSession* session);
    ~TMySqlResultSet();  // detaches from the session (does not drain it)
    TMySqlResultSet(const TMySqlResultSet&) = delete;
    TMySqlResultSet& operator=(const TMySqlResultSet&) = delete;

    // Reads the next row; false at the end marker (status back to msReady). Raises
    // EMySqlException (server error packet, lost connection) and EArgumentException (a 0xFF
    // length prefix).
    bool Fetch();

    int FieldCount() const { return ffieldCount; }
    const std::vector<TMySqlFieldInfo>& Fields() const { return ffields; }
    bool Eof() const { return feof; }
    int RowCount() const { return frowCount; }
    TMySqlSession* Session() const { return fsession; }
    void Detach() { fsession = nullptr; }

    // Values of the current row (valid until the next Fetch); index 0..FieldCount()-1.
    bool IsNull(int index) const { return FBind[static_cast<std::size_t>(index)].IsNull; }
    std::size_t GetLength(int index) const { return FBind[static_cast<std::size_t>(index)].Length; }
    const char* GetData(int index) const;  // nullptr for NULL
    std::string AsString(int index) const;  // the bytes, "" for NULL
    // Copies at most `size` bytes; returns the number copied.
    std::size_t CopyTo(int index, void* dest, std::size_t size) const;

private:
    struct TBind {
        std::size_t Offset = 0;
        std::size_t Length = 0;
        bool IsNull = true;
    };

    std::int32_t frowIndex = 0;
    std::int32_t frowCount = 0;  // rows delivered so far
    std::int32_t ffieldCount = 0;
    std::vector<TMySqlFieldInfo> ffields;
    TMySqlSession* fsession;
    bool feof = false;
    std::vector<TBind> FBind;
};
