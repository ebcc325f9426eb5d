-- The four company databases of the demo, one per row of vozivudad.librerie.
--
--   database  company                        _versione     marker triggers
--   KDF0101   Alfa Costruzioni S.r.l.        17.09 / 1709  tri_DODURI00 and tci_DODURI00
--   KDF0102   Bottega Verdi S.n.c.           17.08 / 1708  tci_DODURI00 only
--   KDF0201   Caseificio Zanetti S.p.A.      (no row)      none: left out of the catalogue
--   KDF0301   Società Agricola Perù S.r.l.   17.11 / 1711  none: already up to date
--   KDF0401   Arredamenti Neri S.a.s.        (no table)    none: listed as not readable, not updated
--
-- Each schema is the one of its version, so that the update scripts of the package find what
-- they expect. KDF0101 also got the column clienti.pec by hand before 17.10, so the 17.10
-- script's ALTER TABLE fails there (one error block in the run log) and the run goes on.
-- Document totals are left at zero where the 17.10 procedure is due to recompute them.

-- ---------------------------------------------------------------- KDF0101 (17.09, both triggers)
DROP DATABASE IF EXISTS KDF0101;
CREATE DATABASE KDF0101 CHARACTER SET latin1;

CREATE TABLE KDF0101._versione (
  versione          VARCHAR(10) NOT NULL,
  VID               VARCHAR(20) NOT NULL,
  DataAggiornamento DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0101._versione VALUES ('17.09', '1709', '2017-09-22 19:05:00');

CREATE TABLE KDF0101.clienti (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ragione_sociale VARCHAR(80) NOT NULL,
  citta           VARCHAR(40) NULL,
  partita_iva     CHAR(11) NULL,
  pec             VARCHAR(80) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0101.clienti (ragione_sociale, citta, partita_iva, pec) VALUES
  ('Ferramenta Città Alta', 'Bergamo', '01122334455', 'ferramenta@pec.example'),
  ('Caffè Moretti',         'Verona',  '02233445566', NULL);

CREATE TABLE KDF0101.documenti (
  id            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numero        INT NOT NULL DEFAULT 0,
  data          DATE NOT NULL,
  id_cliente    INT NULL,
  totale        DECIMAL(12,2) NOT NULL DEFAULT 0,
  stato         CHAR(1) NOT NULL DEFAULT 'A',
  modificato_il DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE KDF0101.righe_documento (
  id           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  id_documento INT NOT NULL,
  descrizione  VARCHAR(80) NULL,
  quantita     DECIMAL(10,3) NOT NULL DEFAULT 1,
  prezzo       DECIMAL(12,4) NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE KDF0101.listini (
  codice      VARCHAR(10) NOT NULL PRIMARY KEY,
  descrizione VARCHAR(60) NOT NULL,
  iva_inclusa TINYINT(1) NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0101.listini VALUES ('BASE', 'Listino base; prezzi al pubblico', 1);

CREATE TABLE KDF0101.pagamenti (
  codice      CHAR(3) NOT NULL PRIMARY KEY,
  descrizione VARCHAR(60) NOT NULL,
  giorni      INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0101.pagamenti VALUES ('RD', 'Rimessa diretta', 0);

DELIMITER $$
CREATE TRIGGER KDF0101.tri_DODURI00 BEFORE INSERT ON KDF0101.documenti
FOR EACH ROW
BEGIN
  IF NEW.numero IS NULL OR NEW.numero = 0 THEN
    SET NEW.numero = (SELECT COALESCE(MAX(numero), 0) + 1 FROM documenti);
  END IF;
END $$
CREATE TRIGGER KDF0101.tci_DODURI00 BEFORE UPDATE ON KDF0101.documenti
FOR EACH ROW
BEGIN
  SET NEW.modificato_il = NOW();
END $$
DELIMITER ;

INSERT INTO KDF0101.documenti (data, id_cliente, totale) VALUES
  ('2017-10-02', 1, 0), ('2017-10-09', 2, 0);
INSERT INTO KDF0101.righe_documento (id_documento, descrizione, quantita, prezzo) VALUES
  (1, 'Viti inox 4x40 (conf. 100)', 3, 6.90),
  (1, 'Tassello universale', 40, 0.35),
  (2, 'Macinato espresso 1 kg', 5, 14.20);

-- ---------------------------------------------------------------- KDF0102 (17.08, tci only)
DROP DATABASE IF EXISTS KDF0102;
CREATE DATABASE KDF0102 CHARACTER SET latin1;

CREATE TABLE KDF0102._versione (
  versione          VARCHAR(10) NOT NULL,
  VID               VARCHAR(20) NOT NULL,
  DataAggiornamento DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0102._versione VALUES ('17.08', '1708', '2017-08-03 12:41:00');

CREATE TABLE KDF0102.clienti (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ragione_sociale VARCHAR(80) NOT NULL,
  citta           VARCHAR(40) NULL,
  partita_iva     CHAR(11) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0102.clienti (ragione_sociale, citta, partita_iva) VALUES
  ('Fiori di Loreto', 'Ancona', '03344556677');

CREATE TABLE KDF0102.documenti (
  id            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numero        INT NOT NULL DEFAULT 0,
  data          DATE NOT NULL,
  id_cliente    INT NULL,
  totale        DECIMAL(12,2) NOT NULL DEFAULT 0,
  stato         CHAR(1) NOT NULL DEFAULT 'A',
  modificato_il DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE KDF0102.righe_documento (
  id           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  id_documento INT NOT NULL,
  descrizione  VARCHAR(80) NULL,
  quantita     DECIMAL(10,3) NOT NULL DEFAULT 1,
  prezzo       DECIMAL(12,4) NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

DELIMITER $$
CREATE TRIGGER KDF0102.tci_DODURI00 BEFORE UPDATE ON KDF0102.documenti
FOR EACH ROW
BEGIN
  SET NEW.modificato_il = NOW();
END $$
DELIMITER ;

INSERT INTO KDF0102.documenti (numero, data, id_cliente, totale) VALUES
  (1, '2017-09-14', 1, 0);
INSERT INTO KDF0102.righe_documento (id_documento, descrizione, quantita, prezzo) VALUES
  (1, 'Bouquet di stagione', 2, 25.00),
  (1, 'Consegna a domicilio', 1, 8.50);

-- ---------------------------------------------------------------- KDF0201 (no version row)
DROP DATABASE IF EXISTS KDF0201;
CREATE DATABASE KDF0201 CHARACTER SET latin1;

CREATE TABLE KDF0201._versione (
  versione          VARCHAR(10) NOT NULL,
  VID               VARCHAR(20) NOT NULL,
  DataAggiornamento DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE KDF0201.clienti (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ragione_sociale VARCHAR(80) NOT NULL,
  citta           VARCHAR(40) NULL,
  partita_iva     CHAR(11) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- ---------------------------------------------------------------- KDF0401 (no version table)
-- A database restored without its _versione table: the catalogue lists it as not readable,
-- between two companies that are read and updated, and the run leaves it out.
DROP DATABASE IF EXISTS KDF0401;
CREATE DATABASE KDF0401 CHARACTER SET latin1;

CREATE TABLE KDF0401.clienti (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ragione_sociale VARCHAR(80) NOT NULL,
  citta           VARCHAR(40) NULL,
  partita_iva     CHAR(11) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0401.clienti (ragione_sociale, citta, partita_iva) VALUES
  ('Mobilificio Adriatico', 'Pesaro', '05566778899');

-- ---------------------------------------------------------------- KDF0301 (17.11, up to date)
DROP DATABASE IF EXISTS KDF0301;
CREATE DATABASE KDF0301 CHARACTER SET latin1;

CREATE TABLE KDF0301._versione (
  versione          VARCHAR(10) NOT NULL,
  VID               VARCHAR(20) NOT NULL,
  DataAggiornamento DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0301._versione VALUES ('17.11', '1711', '2017-11-17 16:18:00');

CREATE TABLE KDF0301.clienti (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ragione_sociale VARCHAR(80) NOT NULL,
  citta           VARCHAR(40) NULL,
  partita_iva     CHAR(11) NULL,
  pec             VARCHAR(80) NULL,
  codice_sdi      CHAR(7) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0301.clienti (ragione_sociale, citta, partita_iva, pec, codice_sdi) VALUES
  ('Cantina Sociale Forlì', 'Forlì', '04455667788', 'cantina@pec.example', 'M5UXCR1');

CREATE TABLE KDF0301.documenti (
  id            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numero        INT NOT NULL DEFAULT 0,
  data          DATE NOT NULL,
  id_cliente    INT NULL,
  totale        DECIMAL(12,2) NOT NULL DEFAULT 0,
  stato         CHAR(1) NOT NULL DEFAULT 'A',
  modificato_il DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE KDF0301.causali (
  codice      CHAR(3) NOT NULL PRIMARY KEY,
  descrizione VARCHAR(60) NOT NULL,
  segno       TINYINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO KDF0301.causali VALUES ('VEN', 'Vendita al dettaglio', -1);

CREATE TABLE KDF0301.documenti_log (
  id           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  id_documento INT NOT NULL,
  evento       VARCHAR(20) NOT NULL,
  quando       DATETIME NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
