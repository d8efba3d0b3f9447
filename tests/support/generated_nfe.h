/*
 * Builds one NF-e document as a single-line XML string. It has a fixed header with identification,
 * issuer and recipient, then one det block per item, then a closing totals, transport, payment and
 * protocol part. The totals block is fixed text and does not add up the generated items, so it
 * only suits tests that care about size or item content, not arithmetic. With items at 0 or below
 * the loop does not run, and the result has no det block.
 */
#pragma once

#include <QString>

// A synthetic but realistic NF-e (nfeProc) with `items` products, written on one line as
// the authority returns it. Item k is described as "Produto gerado k".
inline QString generatedNfe(int items) {
    QString xml;
    // Reserves about 1700 characters per item plus 4000 for the fixed parts, so large documents
    // grow without repeated reallocation. For example, 100 items reserves 174000 characters.
    xml.reserve(items * 1700 + 4000);
    xml += QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "versao=\"4.00\">"
        "<NFe><infNFe versao=\"4.00\" Id=\"NFe35240112345678000190550010000012341000012345\">"
        "<ide><cUF>35</cUF><cNF>00001234</cNF><natOp>Venda de mercadoria</natOp><mod>55</mod><serie>1</serie>"
        "<nNF>1234</nNF><dhEmi>2024-01-15T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest></ide>"
        "<emit><CNPJ>12345678000190</CNPJ><xNome>Comercio Exemplo Ltda</xNome><xFant>Exemplo</xFant>"
        "<enderEmit><xLgr>Rua das Flores</xLgr><nro>100</nro><xBairro>Centro</xBairro><cMun>3550308</cMun>"
        "<xMun>Sao "
        "Paulo</xMun><UF>SP</UF><CEP>01001000</CEP></enderEmit><IE>123456789012</IE><CRT>3</CRT></emit>"
        "<dest><CNPJ>98765432000110</CNPJ><xNome>Cliente Exemplo SA</xNome><enderDest><xLgr>Av Brasil</xLgr>"
        "<nro>2000</nro><xMun>Campinas</xMun><UF>SP</UF></enderDest><indIEDest>1</indIEDest></dest>");
    // Items are numbered from 1, matching the nItem attribute.
    for (int k = 1; k <= items; ++k) {
        const QString n = QString::number(k);
        // %1 is the item number, %2 is the quantity k%7+1 (1 to 7), and %3 is that quantity times
        // 1.5 with two decimals. For example, k=3 gives quantity 4 and value "6.00", and k=7 gives
        // 1 and "1.50". The multi-argument arg fills all three in one pass, so digits inside a
        // value are never substituted again. The tax amounts are the same fixed text for every
        // item.
        xml +=
            QStringLiteral(
                "<det nItem=\"%1\"><prod><cProd>P%1</cProd><cEAN>SEM GTIN</cEAN><xProd>Produto gerado "
                "%1</xProd>"
                "<NCM>22021000</NCM><CEST>0300700</CEST><CFOP>5102</CFOP><uCom>UN</uCom><qCom>%2.0000</qCom>"
                "<vUnCom>1.5000000000</vUnCom><vProd>%3</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
                "<qTrib>%2.0000</qTrib><vUnTrib>1.5000000000</vUnTrib><indTot>1</indTot><xPed>PED%1</xPed></"
                "prod>"
                "<imposto><vTotTrib>0.45</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
                "<vBC>%3</vBC><pICMS>18.00</pICMS><vICMS>0.27</vICMS></ICMS00></ICMS>"
                "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>%3</vBC><pIPI>5.00</pIPI><vIPI>0.08</vIPI></"
                "IPITrib></IPI>"
                "<PIS><PISAliq><CST>01</CST><vBC>%3</vBC><pPIS>1.65</pPIS><vPIS>0.02</vPIS></PISAliq></PIS>"
                "<COFINS><COFINSAliq><CST>01</CST><vBC>%3</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.11</vCOFINS>"
                "</COFINSAliq></COFINS></imposto><infAdProd>Lote %1</infAdProd></det>")
                .arg(n, QString::number(k % 7 + 1), QString::number((k % 7 + 1) * 1.5, 'f', 2));
    }
    // Closes the invoice and wraps it with the authorization protocol, using the same access key
    // as the Id in the header.
    xml += QStringLiteral(
        "<total><ICMSTot><vBC>100.00</vBC><vICMS>18.00</vICMS><vICMSDeson>0.00</vICMSDeson><vBCST>0.00</"
        "vBCST>"
        "<vST>0.00</vST><vProd>100.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
        "<vII>0.00</vII><vIPI>5.00</vIPI><vPIS>1.65</vPIS><vCOFINS>7.60</vCOFINS><vOutro>0.00</vOutro>"
        "<vNF>105.00</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
        "<pag><detPag><tPag>01</tPag><vPag>105.00</vPag></detPag></pag>"
        "<infAdic><infCpl>Documento gerado para testes</infCpl></infAdic></infNFe></NFe>"
        "<protNFe "
        "versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>35240112345678000190550010000012341000012345</chNFe>"
        "<dhRecbto>2024-01-15T10:21:00-03:00</dhRecbto><nProt>135240000000001</nProt><cStat>100</cStat>"
        "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>");
    return xml;
}
