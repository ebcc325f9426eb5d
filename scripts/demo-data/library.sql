-- Library database of the demo installation: one row per company.
-- The updater reads it with "SELECT * FROM librerie ORDER BY nome ASC" and names each
-- company database "KDF" + Studio + Ditta. Loaded by scripts/demo-env with the mariadb
-- client in utf8mb4; the server stores it in latin1, the product's code page.

DROP DATABASE IF EXISTS vozivudad;
CREATE DATABASE vozivudad CHARACTER SET latin1 COLLATE latin1_swedish_ci;

CREATE TABLE vozivudad.librerie (
  ID            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  nome          VARCHAR(60) NOT NULL,
  Studio        CHAR(2) NOT NULL,
  Ditta         CHAR(2) NOT NULL,
  PartitaIVA    CHAR(11) NULL,
  DataCreazione DATE NULL,
  Attiva        TINYINT(1) NOT NULL DEFAULT 1
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Inserted out of name order on purpose: the catalogue must come back sorted by nome.
INSERT INTO vozivudad.librerie (nome, Studio, Ditta, PartitaIVA, DataCreazione, Attiva) VALUES
  ('Società Agricola Perù S.r.l.', '03', '01', '04417820231', '2016-02-01', 1),
  ('Bottega Verdi S.n.c.',         '01', '02', '02958110984', '2012-06-15', 1),
  ('Caseificio Zanetti S.p.A.',    '02', '01', '01837460165', '2017-10-30', 1),
  ('Alfa Costruzioni S.r.l.',      '01', '01', '03321570230', '2009-01-12', 1),
  ('Arredamenti Neri S.a.s.',      '04', '01', '05512340987', '2018-03-05', 1);
