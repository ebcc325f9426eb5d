#include "db/MySqlSession.h"

#include "base/Format.h"
#include "base/Sha1.h"
#include "db/CRVioTcp.h"
#include "db/MySqlResultSet.h"

#include <cmath>
#include <cstring>

// ---- password tokens ----

std::array<std::uint8_t, 20> ScramblePassword41(std::string_view password, const std::uint8_t* scramble20) {
    TSha1::Digest s1 = Sha1Digest(password);
    TSha1::Digest s2 = Sha1Digest(std::string_view(reinterpret_cast<const char*>(s1.data()), s1.size()));
    TSha1 h;
    h.Update(scramble20, 20);
    h.Update(s2.data(), s2.size());
    TSha1::Digest mix = h.Final();
    std::array<std::uint8_t, 20> token;
    for (int i = 0; i < 20; ++i) token[i] = s1[i] ^ mix[i];
    return token;
}

namespace {

// The 3.23 password hash: two 31-bit words. Blanks and tabs do not count. Only the low 31 bits
// are kept, and they depend only on low bits of every step, so 32-bit arithmetic gives the same
// words as any wider one.
void HashPassword323(std::string_view text, std::uint32_t result[2]) {
    std::uint32_t nr = 1345345333u, add = 7, nr2 = 0x12345671u;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        std::uint32_t tmp = static_cast<std::uint8_t>(c);
        nr ^= (((nr & 63) + add) * tmp) + (nr << 8);
        nr2 += (nr2 << 8) ^ nr;
        add += tmp;
    }
    result[0] = nr & 0x7FFFFFFFu;
    result[1] = nr2 & 0x7FFFFFFFu;
}

// The 3.23 random generator.
struct TMyRandom {
    static constexpr std::uint64_t MaxValue = 0x3FFFFFFF;
    std::uint64_t seed1, seed2;
    TMyRandom(std::uint64_t s1, std::uint64_t s2) : seed1(s1 % MaxValue), seed2(s2 % MaxValue) {}
    double Next() {
        seed1 = (seed1 * 3 + seed2) % MaxValue;
        seed2 = (seed1 + seed2 + 33) % MaxValue;
        return static_cast<double>(seed1) / static_cast<double>(MaxValue);
    }
};

}  // namespace

std::string ScramblePassword323(std::string_view password, const std::uint8_t* message8) {
    if (password.empty()) return std::string(1, '\0');
    std::uint32_t hp[2], hm[2];
    HashPassword323(password, hp);
    HashPassword323(std::string_view(reinterpret_cast<const char*>(message8), 8), hm);
    TMyRandom rnd(hp[0] ^ hm[0], hp[1] ^ hm[1]);
    std::string out(9, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(std::floor(rnd.Next() * 31) + 64);
    char extra = static_cast<char>(std::floor(rnd.Next() * 31));
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(out[i] ^ extra);
    return out;
}

// ---- session ----

TMySqlSession::TMySqlSession() = default;

TMySqlSession::~TMySqlSession() {
    try {
        Close();
    } catch (...) {
    }
}

// Greeting (protocol 10), F = offset of the filler after the first scramble part, L = length:
//   FIELD                                     SIZE  CONDITION
//   protocol version                          1     must be 10
//   server version                            zero-terminated
//   connection id                             4
//   scramble bytes 0..7                       8
//   filler                                    1     at F
//   capabilities, low 16 bits                 2     L > F + 2
//   character set, status                     1+2   L >= F + 18
//   capabilities high, scramble length, rsv   13    skipped: reading goes on at F + 19
//   scramble bytes 8..19                      12    all 12 present (L >= F + 31)
//   terminator, authentication plugin name          ignored
void TMySqlSession::ReadGreeting(bool& hasFullScramble) {
    net.Receive();
    std::uint8_t protocol = net.ReadByte();
    if (protocol != MYSQL_PROTOCOL_VERSION)
        throw EMySqlException::Formatted(2007, "", int(protocol), MYSQL_PROTOCOL_VERSION);
    serverVersion = net.ReadString();
    threadId = net.ReadInt32();
    net.ReadBytes(scrambleBuff.data(), 8);
    const std::size_t F = net.Position();
    const std::size_t L = net.Length();
    serverCapabilities = 0;
    if (L > F + 2) {
        net.SetPosition(F + 1);
        serverCapabilities = net.ReadUInt16();
    }
    if (L >= F + 18) {
        net.SetPosition(F + 3);
        serverLanguage = net.ReadByte();
        serverStatus = net.ReadUInt16();
    }
    hasFullScramble = false;
    if (L >= F + 19 + 12) {
        net.SetPosition(F + 19);
        net.ReadBytes(scrambleBuff.data() + 8, 12);
        hasFullScramble = true;
    }
}

// The login, step by step:
//   1. empty arguments take the stored values;  2. the transport for the protocol;
//   3. its connect (a failure is 2003);         4. the greeting;
//   5. the client flags;                        6. the login packet;
//   7. the server's answer (and the old-password or two-step exchange it may ask for);
//   8. compressed framing when both sides agreed on it.
void TMySqlSession::Connect(const std::string& hostArg, const std::string& userArg, const std::string& passwdArg,
                            const std::string& dbArg, int portArg, const std::string& /*unix_socket*/,
                            std::uint32_t clientflag) {
    const TLoginTarget target = LoginTarget(hostArg, userArg, passwdArg, dbArg, portArg);
    serverStatus = SERVER_STATUS_AUTOCOMMIT;
    CreateTransport(target);
    OpenTransport(target);

    net.NewCommand();  // the greeting comes with sequence 0
    bool hasFullScramble = false;
    ReadGreeting(hasFullScramble);
    host = target.Host;
    port = target.Port;
    net.Clear();

    clientFlag = ClientFlags(clientflag);
    WriteLoginPacket(target, hasFullScramble);
    ReadLoginAnswer(target.Password);
    if (clientFlag & CLIENT_COMPRESS) net.SetCompress(true);
}

TMySqlSession::TLoginTarget TMySqlSession::LoginTarget(const std::string& hostArg, const std::string& userArg,
                                                       const std::string& passwdArg, const std::string& dbArg,
                                                       int portArg) const {
    TLoginTarget t;
    t.Host = hostArg.empty() ? host : hostArg;
    t.User = userArg.empty() ? user : userArg;
    t.Password = passwdArg.empty() ? password : passwdArg;
    t.Database = dbArg.empty() ? database : dbArg;
    t.Port = portArg != 0 ? portArg : port;
    if (t.Port == 0) t.Port = MYSQL_DEFAULT_PORT;
    if (t.Host.empty()) t.Host = "localhost";
    return t;
}

// Default and TCP both mean TCP; the other protocols would bring transports of their own.
void TMySqlSession::CreateTransport(const TLoginTarget& target) {
    if (protocolType == MYSQL_PROTOCOL_DEFAULT || protocolType == MYSQL_PROTOCOL_TCP) {
        net.SetVio(std::make_unique<TCRVioTcp>(target.Host, target.Port));
        hostInfo = target.Host + " via TCP/IP";
    }
    if (!net.Vio()) throw EMySqlException(2046);
}

// Whatever the transport failed on, the caller sees 2003 with the host, and the socket text the
// transport recorded on the next line.
void TMySqlSession::OpenTransport(const TLoginTarget& target) {
    TCRVio* vio = net.Vio();
    vio->SetTimeout(_connectTimeout);
    try {
        vio->Connect();
    } catch (const std::exception&) {
        throw EMySqlException::Formatted(2003, vio->FLastError, target.Host.c_str(), 10061);
    }
}

// The caller's flags, the session's and the base set; TLS when asked for, the database always;
// compression, the 4.1 protocol and TLS only where the server offers them.
std::uint32_t TMySqlSession::ClientFlags(std::uint32_t clientflag) const {
    std::uint32_t flags = clientflag | clientFlag | CLIENT_BASE_FLAGS;
    if (protocolType == MYSQL_PROTOCOL_SSL) flags |= CLIENT_SSL;
    flags |= CLIENT_CONNECT_WITH_DB;
    const std::uint32_t serverFlags = static_cast<std::uint32_t>(serverCapabilities);
    flags &= ~((CLIENT_COMPRESS | CLIENT_PROTOCOL_41 | CLIENT_SSL) & ~serverFlags);
    return flags;
}

// Login packet, 4.1 form:             pre-4.1 form:
//   client flags          4             client flags        2
//   max packet size       4             max packet size     3 (low bits of 0x40000000: zero)
//   character set         1 (8)
//   filler               23
//   user name             zero-terminated
//   authentication data   see below
//   database              zero-terminated, when the server takes it
// Authentication data with secure connections: a zero byte for no password, else 20 and the 4.1
// token, or "xxxxxxxx" and a zero byte when the greeting held only 8 scramble bytes; without
// secure connections the 3.23 token (a zero byte alone for no password).
void TMySqlSession::WriteLoginPacket(const TLoginTarget& target, bool hasFullScramble) {
    const std::uint32_t flags = clientFlag;
    const std::uint32_t serverFlags = static_cast<std::uint32_t>(serverCapabilities);
    const std::string& pw = target.Password;
    if (flags & CLIENT_PROTOCOL_41) {
        net.WriteInt32(flags);
        net.WriteInt32(TMySqlNet::MaxPacketSize);
        net.WriteByte(8);
        net.Fill(0, 23);
    } else {
        net.WriteInt16(static_cast<std::uint16_t>(flags));
        net.WriteInt24(TMySqlNet::MaxPacketSize & 0xFFFFFF);
    }
    net.WriteString(target.User);
    if (serverFlags & CLIENT_SECURE_CONNECTION) {
        if (pw.empty()) {
            net.WriteByte(0);
        } else if (hasFullScramble) {
            net.WriteByte(20);
            auto token = ScramblePassword41(pw, scrambleBuff.data());
            net.WriteBytes(token.data(), token.size());
        } else {
            net.Fill('x', 8);
            net.WriteByte(0);
        }
    } else {
        net.WriteBytes(ScramblePassword323(pw, scrambleBuff.data()));
    }
    if (serverFlags & CLIENT_CONNECT_WITH_DB) {
        net.WriteString(target.Database);
        database = target.Database;
    }
    user = target.User;
    password = pw;
    net.Send();
}

// An error packet raises (Receive). With secure connections the server may instead ask for the
// old password format (one byte 0xFE) or, as early 4.1 servers did, send a 24-byte challenge;
// anything else is the OK packet that ends the login.
void TMySqlSession::ReadLoginAnswer(const std::string& pw) {
    const std::size_t length = net.Receive();
    if (!(serverCapabilities & CLIENT_SECURE_CONNECTION)) return;
    const std::uint8_t* answer = net.Buffer();
    if (length == 1 && answer[0] == 0xFE) {
        // The account has a pre-4.1 hash: answer with the 3.23 token on the first 8 bytes.
        net.Clear();
        net.WriteBytes(ScramblePassword323(pw, scrambleBuff.data()));
        net.Send();
        net.Receive();
    } else if (length == 24 && answer[0] != 0) {
        AnswerTwoStepChallenge(pw);
        net.Receive();
    }
}

// Two-step challenge of early 4.1 servers (the 24-byte answer in `net`):
//   "*" + 3 bytes + 20-byte scramble      -> 3.23 token against the new scramble
//   4 bytes + 20 bytes X                  -> s1 = SHA1(password without blanks and tabs),
//                                            scramble = X xor SHA1(4 bytes + s1),
//                                            send scramble xor s1
void TMySqlSession::AnswerTwoStepChallenge(const std::string& pw) {
    std::uint8_t reply[24];
    std::memcpy(reply, net.Buffer(), 24);
    net.Clear();
    if (reply[0] == '*') {
        std::memcpy(scrambleBuff.data(), reply + 4, 20);
        net.WriteBytes(ScramblePassword323(pw, scrambleBuff.data()));
    } else {
        std::string stripped;
        for (char c : pw)
            if (c != ' ' && c != '\t') stripped += c;
        TSha1::Digest s1 = Sha1Digest(stripped);
        TSha1 hh;
        hh.Update(reply, 4);
        hh.Update(s1.data(), s1.size());
        TSha1::Digest h2 = hh.Final();
        std::uint8_t out[20];
        for (int i = 0; i < 20; ++i) {
            scrambleBuff[i] = reply[4 + i] ^ h2[i];
            out[i] = scrambleBuff[i] ^ s1[i];
        }
        net.WriteBytes(out, 20);
    }
    net.Send();
}

void TMySqlSession::Close() {
    if (isClosed) return;
    isClosed = true;
    status = msReady;
    try {
        if (net.Vio()) {
            net.NewCommand();
            net.WriteByte(scQuit);
            net.Send();
        }
    } catch (...) {
    }
    net.Close();
}

void TMySqlSession::WriteCommand(TServerCommand command) {
    if (status != msReady) throw EMySqlException(2014);
    info.clear();
    affectedRows = 0;
    net.NewCommand();
    net.WriteByte(command);
}

void TMySqlSession::SimpleCommand(TServerCommand command, const void* data, std::size_t length, bool skipReply) {
    if (!net.Vio()) return;
    net.Vio()->SetTimeout(commandTimeout);
    WriteCommand(command);
    if (length) net.WriteOrSendBytes(data, length);
    net.Send();
    if (!skipReply) net.Receive();
}

void TMySqlSession::SelectDb(const std::string& db) {
    SimpleCommand(scInitDb, db.data(), db.size(), false);
    database = db;
}

void TMySqlSession::Ping() { SimpleCommand(scPing, nullptr, 0, false); }

std::string TMySqlSession::Statistics() {
    SimpleCommand(scStatistics, nullptr, 0, false);
    return std::string(reinterpret_cast<const char*>(net.Buffer()), net.Length());
}

void TMySqlSession::Kill(std::int32_t id) {
    std::uint8_t data[4] = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16), std::uint8_t(id >> 24)};
    SimpleCommand(scProcessKill, data, 4, false);
}

// ---- query results ----

// OK packet after its leading 0:
//   affected rows   length-encoded
//   insert id       length-encoded
//   status          2   with the 4.1 protocol or when the server offers transactions
//   warnings        2   with the 4.1 protocol
//   info            the rest, up to a zero byte
void TMySqlSession::ReadOkPacket() {
    affectedRows = net.ReadFieldLength();
    insertId = net.ReadFieldLength();
    if (protocol41() || (serverCapabilities & CLIENT_TRANSACTIONS)) serverStatus = net.ReadUInt16();
    if (protocol41()) warningCount = net.ReadUInt16();
    info = net.ReadString();
}

// End marker: 0xFE, then (4.1) warnings 2 and status 2.
void TMySqlSession::ReadEofPacket() {
    if (net.Length() > 1) {
        net.SetPosition(1);
        warningCount = net.Remaining() >= 2 ? net.ReadUInt16() : 0;
        if (net.Remaining() >= 2) serverStatus = net.ReadUInt16();
    }
}

void TMySqlSession::ReadQueryResult() {
    serverStatus = SERVER_STATUS_AUTOCOMMIT;
    net.Receive();
    std::int64_t count = net.ReadFieldLength();
    if (count == 0) {
        fieldCount = 0;
        ReadOkPacket();
        return;
    }
    if (count == TMySqlNet::NullLength) {
        std::string name(reinterpret_cast<const char*>(net.Buffer()) + 1, net.Length() - 1);
        RefuseLocalFile(name);
    }
    if (count < 0 || count > 0xFFFF) throw EMySqlException(2027);
    fieldCount = static_cast<std::int32_t>(count);
    if (net.Remaining() > 0) extraInfo = net.ReadFieldLength();
    ReadFieldDescriptions();
    status = msGetResult;
    warningCount = 0;
}

// A server may ask for a file of the client's (LOAD DATA LOCAL). No file is ever read or sent:
// the empty packet says "no data", the server's answer is read (and any further results of the
// same text dropped), and the statement fails.
void TMySqlSession::RefuseLocalFile(const std::string& fileName) {
    net.SendEmpty();
    net.Receive();  // an error packet raises the server's error
    if (net.Length() > 0 && net.Buffer()[0] == 0) {
        net.SetPosition(1);
        ReadOkPacket();
    }
    while (MoreResults() && net.Vio()) {
        try {
            ReadQueryResult();
            FreeQuery();
        } catch (const EMySqlException&) {
            status = msReady;
            break;
        }
    }
    status = msReady;
    throw EMySqlException(2000, Format("The server asked for the local file '%s'; local files are never sent",
                                       fileName.c_str()));
}

// Column description, 4.1 form: catalog, schema, table, underlying table, name, underlying
// name (length-encoded strings), then a length-encoded block:
//   character set 2, length 4, type 1, flags 2, decimals 1, filler 2
// Older form: table, name, then length-encoded strings holding length (3 bytes), type (1 byte)
// and flags + decimals (2 + 1 bytes with CLIENT_LONG_FLAG, else 1 + 1).
void TMySqlSession::ReadFieldDescriptions() {
    fields.clear();
    const bool p41 = protocol41();
    for (;;) {
        std::size_t length = net.Receive();
        const std::uint8_t* b = net.Buffer();
        if (length > 0 && b[0] == 0xFE && length < 8) {
            ReadEofPacket();
            break;
        }
        // One description more than the header announced: the reply is not what it said it
        // would be, and a hostile server could go on for ever. Stop before keeping it.
        if (static_cast<std::int32_t>(fields.size()) == fieldCount) throw EMySqlException(2027);
        TMySqlFieldInfo f;
        if (p41) {
            net.ReadFieldString();  // catalog
            f.Database = net.ReadFieldString();
            f.Table = net.ReadFieldString();
            f.OrgTable = net.ReadFieldString();
            f.Name = net.ReadFieldString();
            f.OrgName = net.ReadFieldString();
            std::int64_t block = net.ReadFieldLength();
            if (block < 10 || static_cast<std::uint64_t>(block) > net.Remaining()) throw EMySqlException(2027);
            f.CharsetNr = net.ReadUInt16();
            f.Length = net.ReadInt32();
            f._Type = net.ReadByte();
            f.Flags = net.ReadUInt16();
            f.Scale = net.ReadByte();
        } else {
            f.Table = net.ReadFieldString();
            f.OrgTable = f.Table;
            f.Name = net.ReadFieldString();
            auto little = [](const std::string& s, std::size_t n) {
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < n && i < s.size(); ++i) v |= std::uint32_t(std::uint8_t(s[i])) << (8 * i);
                return v;
            };
            f.Length = static_cast<std::int32_t>(little(net.ReadFieldString(), 3));
            f._Type = static_cast<std::uint8_t>(little(net.ReadFieldString(), 1));
            std::string fd = net.ReadFieldString();
            if (serverCapabilities & CLIENT_LONG_FLAG) {
                f.Flags = static_cast<std::int32_t>(little(fd, 2));
                f.Scale = fd.size() > 2 ? std::uint8_t(fd[2]) : 0;
            } else {
                f.Flags = static_cast<std::int32_t>(little(fd, 1));
                f.Scale = fd.size() > 1 ? std::uint8_t(fd[1]) : 0;
            }
        }
        // The numeric flag: types up to INT24, but TIMESTAMP only with length 14 or 8; and YEAR.
        if ((f._Type <= MYSQL_TYPE_INT24 && (f._Type != MYSQL_TYPE_TIMESTAMP || f.Length == 14 || f.Length == 8)) ||
            f._Type == MYSQL_TYPE_YEAR)
            f.Flags |= MYSQL_FIELD_NUM_FLAG;
        fields.push_back(std::move(f));
    }
    if (static_cast<std::int32_t>(fields.size()) != fieldCount) throw EMySqlException(2027);
}

void TMySqlSession::FreeQuery() {
    while (status != msReady) {
        std::size_t total = net.SkipPacket(65536);
        if (total <= 8 && net.Length() > 0 && net.Buffer()[0] == 0xFE) {
            ReadEofPacket();
            status = msReady;
        }
    }
    if (FSkipPacket) {
        for (;;) {
            std::size_t length = net.Receive();
            if (length == 0 || net.Buffer()[0] == 0) break;
        }
        FSkipPacket = false;
    }
}
