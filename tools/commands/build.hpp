#pragma once
// `quaridex-base build [--volumes [--jobs N]] SOURCE NAME [--fold] [--stopwords FILE] [-q]`: arguments,
// then a base (tools/make/base_builder.hpp) or a set of volumes (tools/make/volumes.hpp)
// made and put in place whole.
#include "tools/cli/subcommands.hpp"
