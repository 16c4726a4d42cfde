#!/usr/bin/env python3
"""Writes the logo's wordmark, "Quorvane" in DejaVu Sans Bold, as an SVG path in a C++ header.

    python3 scripts/logo-wordmark.py > source/editor/LogoMot.h

Only the standard library: the TrueType tables are read directly (cmap, loca, glyf, hmtx, kern).
The outlines are placed as the logo draws them: y downwards, baseline at 0, the first letter's
left edge at x = 50 and the tallest letter's top at y = -816.
"""

import struct
import sys

POLICE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MOT = "Quorvane"
GAUCHE = 50.0
HAUT = 816.0


class Police:
    def __init__(self, chemin):
        with open(chemin, "rb") as f:
            self.d = f.read()
        n = self.u16(4)
        self.tables = {}
        for i in range(n):
            tag, _, debut, _ = struct.unpack_from(">4sIII", self.d, 12 + 16 * i)
            self.tables[tag.decode("latin-1")] = debut
        tete = self.tables["head"]
        self.format_loca = struct.unpack_from(">h", self.d, tete + 50)[0]
        self.metriques = self.u16(self.tables["hhea"] + 34)
        self.crenages = self.lire_kern()

    def u16(self, o):
        return struct.unpack_from(">H", self.d, o)[0]

    def i16(self, o):
        return struct.unpack_from(">h", self.d, o)[0]

    def u32(self, o):
        return struct.unpack_from(">I", self.d, o)[0]

    def glyphe(self, caractere):
        """Glyph index of a BMP character through the Windows Unicode cmap (format 4)."""
        c = self.tables["cmap"]
        for i in range(self.u16(c + 2)):
            plateforme, codage, decalage = struct.unpack_from(">HHI", self.d, c + 4 + 8 * i)
            if (plateforme, codage) == (3, 1) and self.u16(c + decalage) == 4:
                t = c + decalage
                segments = self.u16(t + 6) // 2
                fins = t + 14
                debuts = fins + 2 * segments + 2
                deltas = debuts + 2 * segments
                plages = deltas + 2 * segments
                code = ord(caractere)
                for s in range(segments):
                    if self.u16(fins + 2 * s) >= code >= self.u16(debuts + 2 * s):
                        plage = self.u16(plages + 2 * s)
                        if plage == 0:
                            return (code + self.i16(deltas + 2 * s)) & 0xFFFF
                        o = plages + 2 * s + plage + 2 * (code - self.u16(debuts + 2 * s))
                        g = self.u16(o)
                        return (g + self.i16(deltas + 2 * s)) & 0xFFFF if g else 0
        raise SystemExit(f"no glyph for {caractere!r}")

    def avance(self, g):
        h = self.tables["hmtx"]
        return self.u16(h + 4 * min(g, self.metriques - 1))

    def lire_kern(self):
        paires = {}
        k = self.tables.get("kern")
        if k is None:
            return paires
        o = k + 4
        for _ in range(self.u16(k + 2)):
            longueur, couverture = self.u16(o + 2), self.u16(o + 4)
            if couverture >> 8 == 0 and couverture & 1:
                for p in range(self.u16(o + 6)):
                    gauche, droite, valeur = struct.unpack_from(">HHh", self.d, o + 14 + 6 * p)
                    paires[(gauche, droite)] = valeur
            o += longueur
        return paires

    def contours(self, g):
        """The glyph's contours as lists of (x, y, on-curve) in font units, y upwards."""
        loca = self.tables["loca"]
        if self.format_loca == 0:
            debut, fin = 2 * self.u16(loca + 2 * g), 2 * self.u16(loca + 2 * g + 2)
        else:
            debut, fin = self.u32(loca + 4 * g), self.u32(loca + 4 * g + 4)
        if debut == fin:
            return []
        o = self.tables["glyf"] + debut
        n = self.i16(o)
        if n < 0:
            raise SystemExit("composite glyphs are not handled")
        fins = [self.u16(o + 10 + 2 * i) for i in range(n)]
        points = fins[-1] + 1
        o += 10 + 2 * n
        o += 2 + self.u16(o)
        drapeaux = []
        while len(drapeaux) < points:
            f = self.d[o]
            o += 1
            repetitions = 1
            if f & 8:
                repetitions += self.d[o]
                o += 1
            drapeaux += [f] * repetitions

        def coordonnees(court, meme):
            nonlocal o
            valeurs, v = [], 0
            for f in drapeaux:
                if f & court:
                    delta = self.d[o]
                    o += 1
                    v += delta if f & meme else -delta
                elif not f & meme:
                    v += self.i16(o)
                    o += 2
                valeurs.append(v)
            return valeurs

        xs = coordonnees(2, 16)
        ys = coordonnees(4, 32)
        resultat, premier = [], 0
        for fin_contour in fins:
            resultat.append([(xs[i], ys[i], bool(drapeaux[i] & 1)) for i in range(premier, fin_contour + 1)])
            premier = fin_contour + 1
        return resultat


def nombre(v):
    texte = f"{round(v, 1):.1f}".rstrip("0").rstrip(".")
    return "0" if texte == "-0" else texte


def chemin(contour, place):
    """SVG commands of one TrueType contour: on-curve points joined by lines or quadratics."""
    n = len(contour)
    debut = next((i for i, p in enumerate(contour) if p[2]), None)
    if debut is None:
        a, b = contour[0], contour[1]
        depart = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        contour = contour[1:] + contour[:1]
    else:
        depart = contour[debut][:2]
        contour = contour[debut + 1:] + contour[:debut + 1]
    commandes = ["M" + " ".join(map(nombre, place(depart)))]
    controle = None
    for x, y, sur in contour:
        if sur:
            if controle is None:
                commandes.append("L" + " ".join(map(nombre, place((x, y)))))
            else:
                commandes.append("Q" + " ".join(map(nombre, place(controle) + place((x, y)))))
            controle = None
        else:
            if controle is not None:
                milieu = ((controle[0] + x) / 2, (controle[1] + y) / 2)
                commandes.append("Q" + " ".join(map(nombre, place(controle) + place(milieu))))
            controle = (x, y)
    if controle is not None:
        commandes.append("Q" + " ".join(map(nombre, place(controle) + place(depart))))
    commandes.append("Z")
    assert n > 0
    return "".join(commandes)


def main():
    police = Police(POLICE)
    glyphes = [police.glyphe(c) for c in MOT]

    lettres, stylo = [], 0
    for i, g in enumerate(glyphes):
        lettres.append((stylo, police.contours(g)))
        stylo += police.avance(g)
        if i + 1 < len(glyphes):
            stylo += police.crenages.get((g, glyphes[i + 1]), 0)

    points = [(dx + x, y) for dx, contours in lettres for c in contours for x, y, _ in c]
    gauche = min(x for dx, contours in lettres[:1] for c in contours for x, _, _ in c)
    haut = max(y for _, y in points)
    echelle = HAUT / haut

    def place(p):
        return ((p[0] - gauche) * echelle + GAUCHE, -p[1] * echelle)

    morceaux = []
    for dx, contours in lettres:
        for c in contours:
            morceaux.append(chemin([(dx + x, y, sur) for x, y, sur in c], place))

    bas = max(-y * echelle for _, y in points)
    droite = max((x - gauche) * echelle + GAUCHE for x, _ in points)
    lignes = []
    ligne = ""
    for m in morceaux:
        if len(ligne) + len(m) > 96 and ligne:
            lignes.append(ligne)
            ligne = ""
        ligne += m
    lignes.append(ligne)

    sortie = sys.stdout
    sortie.write("#pragma once\n\n")
    sortie.write("// Generated by scripts/logo-wordmark.py from DejaVu Sans Bold (fonts-dejavu-core): edit the script,\n")
    sortie.write("// not this file.\n\n")
    sortie.write("namespace quorvane::interne\n{\n\n")
    sortie.write(f"// \"{MOT}\" as filled outlines: y downwards, baseline 0, left edge {nombre(GAUCHE)}, top -{nombre(HAUT)},\n")
    sortie.write(f"// right edge {nombre(droite)}, lowest point {nombre(bas)}.\n")
    sortie.write("constexpr const char* motLogo =\n")
    for i, l in enumerate(lignes):
        fin = ";" if i + 1 == len(lignes) else ""
        sortie.write(f"    \"{l}\"{fin}\n")
    sortie.write("\n} // namespace quorvane::interne\n")


if __name__ == "__main__":
    main()
