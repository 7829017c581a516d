#!/usr/bin/env bash
# The check of the include directions (scripts/check-includes) on the project itself and on a
# small tree of its own: each wrong include below, alone in that tree, must fail the check, and
# the message must name its file and line and why it is wrong.
#   tests/checkincludes.sh ROOT
set -uo pipefail
root=${1:?uso: checkincludes.sh RAÍZ}
check="$root/scripts/check-includes"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FALLA: $*" >&2
    failures=$((failures + 1))
}

# A tree with four floors' worth of folders, every include going the right way.
fixture() {
    local t="$work/tree"
    rm -rf "$t"
    mkdir -p "$t/docs" "$t/src/core/base" "$t/src/core/catalogue" "$t/src/core/budget" \
        "$t/src/core/data" "$t/src/ui/workspace" "$t/src/ui/budget"
    cat >"$t/docs/ARCHITECTURE.md" <<'EOF'
# A tree to check the check with

<!-- core floors: scripts/check-includes reads the rows of this table -->
| Floor | Folder | What it holds | On its floor it also includes |
|---|---|---|---|
| 1 ground | `base/` | numbers | |
| 2 domain | `catalogue/` | elements | |
| 2 domain | `budget/` | budgets | `catalogue/` |
| 3 storage | `data/` | SQL | |
<!-- end of core floors -->
EOF
    printf '#pragma once\n' >"$t/src/core/base/money.h"
    printf '#pragma once\n\n#include "core/base/money.h"\n' >"$t/src/core/catalogue/element.h"
    printf '#pragma once\n\n#include "core/catalogue/element.h"\n' >"$t/src/core/budget/line.h"
    printf '#include "line.h"\n\n#include "core/base/money.h"\n#include <QString>\n' \
        >"$t/src/core/budget/line.cpp"
    printf '#include "dao.h"\n\n#include "core/budget/line.h"\n#include "cuadrix/version.h"\n' \
        >"$t/src/core/data/dao.cpp"
    printf '#pragma once\n' >"$t/src/core/data/dao.h"
    printf '#pragma once\n' >"$t/src/ui/workspace/mainwindow.h"
    printf '#include "ui/workspace/mainwindow.h"\n' >"$t/src/ui/workspace/mainwindow.cpp"
    printf '#include "core/budget/line.h"\n' >"$t/src/ui/budget/form.cpp"
    echo "$t"
}

# expect_failure NAME EXPECTED [ARGS...]: the check fails on the tree and says EXPECTED.
expect_failure() {
    local name=$1 expected=$2
    shift 2
    local out
    if out=$("$check" --root "$work/tree" "$@" 2>&1); then
        fail "$name: el control pasa"
    elif ! grep -qF -- "$expected" <<<"$out"; then
        fail "$name: no dice «$expected»; dice: $out"
    fi
}

# The project as it is.
"$check" >/dev/null || fail "el proyecto no pasa su propio control"

# The tree as written.
t=$(fixture)
out=$("$check" --root "$t" 2>&1) || fail "el árbol bien hecho no pasa: $out"

# Each wrong include, alone: file, include and what the message says.
while IFS='|' read -r name file include expected; do
    t=$(fixture)
    printf '#include "%s"\n' "$include" >>"$t/$file"
    line=$(wc -l <"$t/$file")
    expect_failure "$name" "$file:$line: incluye «$include»"
    expect_failure "$name" "$expected"
done <<'EOF'
un piso arriba|src/core/budget/line.cpp|core/data/dao.h|sube del piso 2 (budget/) al 3 (data/)
del suelo arriba|src/core/base/money.h|core/catalogue/element.h|sube del piso 1 (base/) al 2 (catalogue/)
un círculo en un piso|src/core/catalogue/element.h|core/budget/line.h|cierra un círculo, budget/ ya incluye catalogue/
una carpeta sin fila|src/core/budget/line.cpp|core/extra/x.h|la carpeta extra/ no está en la tabla de pisos
la ventana desde core|src/core/data/dao.cpp|ui/workspace/mainwindow.h|core no incluye nada de fuera de core
una ruta relativa|src/core/data/dao.cpp|../budget/line.h|se incluye como core/<carpeta>/<archivo>
otra carpeta sin nombrarla|src/core/data/dao.cpp|line.h|que no está en su carpeta data/
EOF

# A folder the table does not have.
t=$(fixture)
mkdir -p "$t/src/core/extra"
printf '#pragma once\n' >"$t/src/core/extra/x.h"
expect_failure "una carpeta nueva" "src/core/extra/x.h: su carpeta extra/ no está en la tabla de pisos"

# Within a floor, a folder not named for another.
t=$(fixture)
sed -i 's/| 2 domain | `budget\/` | budgets | `catalogue\/` |/| 2 domain | `budget\/` | budgets | |/' \
    "$t/docs/ARCHITECTURE.md"
expect_failure "sin la dirección" "en el piso 2, budget/ no incluye catalogue/ (la tabla no lo dice)"

# The table's own directions in a circle.
t=$(fixture)
sed -i 's/| 2 domain | `catalogue\/` | elements | |/| 2 domain | `catalogue\/` | elements | `budget\/` |/' \
    "$t/docs/ARCHITECTURE.md"
expect_failure "la tabla en círculo" "la tabla hace un círculo"

# No table at all.
t=$(fixture)
printf '# Nothing here\n' >"$t/docs/ARCHITECTURE.md"
expect_failure "sin tabla" "no tiene la tabla de pisos de core"

# The window's header from a form's folder.
t=$(fixture)
printf '#include "ui/workspace/mainwindow.h"\n' >>"$t/src/ui/budget/form.cpp"
expect_failure "la ventana desde un formulario" \
    "src/ui/budget/form.cpp:2: incluye «ui/workspace/mainwindow.h»: fuera de src/ui/workspace/"

[ "$failures" -eq 0 ] || exit 1
echo "El control de las inclusiones encuentra cada inclusión mal puesta."
