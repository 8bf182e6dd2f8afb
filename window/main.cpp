// SPDX-License-Identifier: MIT
#include "form1.h"

int main(int argc, char** argv) { return forms::Run(Form1::Description(), Form1::Handlers(), argc, argv); }
