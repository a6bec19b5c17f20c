#pragma once

// Result of TZAVDir::DirFormateValidate; no validation is defined yet, so it has no members.
enum EPathFormateValidate {};
