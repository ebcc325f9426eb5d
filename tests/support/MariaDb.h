#pragma once
// The private MariaDB server that tests and benchmarks talk to.
//
// Under CTest the server is started once for the whole run (scripts/mariadb-private, fixture
// "mariadb") and named by TAVISTO_TEST_MARIADB_DIR. When the variable is unset (a test program
// run by hand) the first call starts a private server for this process in a temporary folder and
// stops it when the process exits.
//
// Every suite uses its own database names (prefix "proto_", "conn_", "rs_", "qry_", "script_", ...)
// so that suites can run side by side on the one server.
#include <string>

namespace testdb {

struct TServerInfo {
    std::string Dir;           // the folder of the server (socket, port, password files)
    std::string Host;          // always "127.0.0.1"
    int Port = 0;
    std::string User;          // "root"
    std::string Password;      // root's password (mysql_native_password)
    std::string Socket;        // Dir + "/mysqld.sock"
    std::string OldUser;       // account with the pre-4.1 password hash; empty when the server
    std::string OldPassword;   // does not accept mysql_old_password
};

// The server's coordinates; starts one for the process when needed. Throws std::runtime_error
// when no server can be had.
const TServerInfo& Server();

// Runs SQL text (one or more statements separated by ";") as root through the `mariadb`
// command-line client over the Unix socket. Throws std::runtime_error with the client's output
// when it fails. Returns the client's standard output in batch form (tab-separated, no headers).
std::string Exec(const std::string& sql);

// Exec of a suite's shared set-up, run once per server however many test processes of the suite
// start (side by side or one after another): the first caller runs it, the others wait for it.
void ExecOnce(const std::string& key, const std::string& sql);

// Exec that returns the first column of the first row, or "" when there is none.
std::string QueryValue(const std::string& sql);

}  // namespace testdb
