#pragma once
// The saved inputs of a fuzz target (fuzz/corpus/<target>), for tests that replay them.
#include <string>
#include <vector>

struct TCorpusInput {
    std::string Name;   // file name
    std::string Bytes;  // content
};

// Every input of the target's corpus folder, in file-name order; empty when there is none.
std::vector<TCorpusInput> FuzzCorpus(const std::string& target);

// The bytes of one input of the target's corpus (empty when it cannot be read).
std::string FuzzCorpusInput(const std::string& target, const std::string& name);
